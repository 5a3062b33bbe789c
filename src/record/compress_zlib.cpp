// Compression natively: the system's zlib, loaded when it is needed.
#include <dlfcn.h>

#include <type_traits>

#include "record/compress.h"
#include "record/zlib_library.h"

namespace morv {

// Finds zlib at run time and uses it to pack and unpack records. Compress and Decompress each load
// the library for the length of one call and reach it through looked-up function pointers. A
// failed load or lookup leaves its reason in missing_, which both check before they call through
// any pointer. CompressionMissing loads the library too, just to hand that reason back.
ZlibLibrary::ZlibLibrary(const char* name) {
  handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = ::dlerror();
    missing_ = std::string("the compression library ") + name + " cannot be loaded (" +
               (why != nullptr ? why : "no reason given") + "); install zlib (Debian's zlib1g)";
    return;
  }
  const auto find = [&](auto& fn, const char* symbol) {
    // dlsym gives an object pointer; the library's function has this type.
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle_, symbol));
    // The first symbol not found is the one reported; later failures leave its message alone.
    if (fn == nullptr && missing_.empty()) {
      missing_ = std::string("the compression library ") + name + " has no " + symbol;
    }
  };
  find(compress_bound, "compressBound");
  find(compress2, "compress2");
  find(inflate_init, "inflateInit_");
  find(inflate, "inflate");
  find(inflate_end, "inflateEnd");
}

ZlibLibrary::~ZlibLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

bool CanCompress() { return CompressionMissing().empty(); }

std::string CompressionMissing() { return ZlibLibrary().missing(); }

std::optional<std::string> Compress(std::string_view raw) {
  const ZlibLibrary z;
  if (!z.missing().empty()) return std::nullopt;
  // size goes in as the room available, the worst case for this input, and comes back as the
  // length written, so the resize below cuts off the unused tail.
  uLongf size = z.compress_bound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (z.compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()),
                  // The best for a link; a long game's record is not worth seconds at its end.
                  raw.size() < (std::size_t{1} << 20U) ? Z_BEST_COMPRESSION : Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<std::string> Decompress(std::string_view packed, std::size_t limit, std::string& why) {
  const ZlibLibrary lib;
  if (!lib.missing().empty()) {
    why = lib.missing();
    return std::nullopt;
  }
  // Zeroed, so zlib uses its own allocators.
  z_stream z{};
  if (lib.inflate_init(&z, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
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
    rc = lib.inflate(&z, Z_NO_FLUSH);
    const std::size_t got = sizeof chunk - z.avail_out;
    // Tested before the append, so out never grows past limit; a result of exactly limit bytes
    // still passes.
    if (out.size() + got > limit) {
      lib.inflate_end(&z);
      why = "it unpacks to more than " + std::to_string(limit >> 20U) + " MiB";
      return std::nullopt;
    }
    out.append(chunk, got);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  const bool ended = rc == Z_STREAM_END;
  const bool rest = z.avail_in != 0;
  lib.inflate_end(&z);
  // This comes before the test for leftover input because a damaged stream can stop with input
  // unread too, and would otherwise be reported as going on past its end.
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
