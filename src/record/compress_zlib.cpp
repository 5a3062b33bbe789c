// Compression natively: zlib.
#include <zlib.h>

#include "record/compress.h"

namespace morv {

bool CanCompress() { return true; }

std::optional<std::string> Compress(std::string_view raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()),
                // The best for a link; a long game's record is not worth seconds at its end.
                raw.size() < (std::size_t{1} << 20U) ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<std::string> Decompress(std::string_view packed, std::size_t limit, std::string& why) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    why = "there is not enough memory to read it";
    return std::nullopt;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));  // zlib does not write it
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof chunk - z.avail_out;
    if (out.size() + got > limit) {
      inflateEnd(&z);
      why = "it unpacks to more than " + std::to_string(limit >> 20U) + " MiB";
      return std::nullopt;
    }
    out.append(chunk, got);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  const bool ended = rc == Z_STREAM_END;
  const bool rest = z.avail_in != 0;
  inflateEnd(&z);
  if (!ended) {
    why = rc == Z_BUF_ERROR ? "it is cut short" : "it is damaged (it does not unpack)";
    return std::nullopt;
  }
  if (rest) {
    why = "it goes on past its end";
    return std::nullopt;
  }
  return out;
}

}  // namespace morv
