// Compression in the web build: under Node, Node's own zlib; on the page, the
// page's script compresses at its edge (CompressionStream), so here there is none.
#include <emscripten.h>

#include "record/compress.h"

namespace morv {
namespace {

EM_JS(int, morv_node_zlib, (), {
  return (typeof process !== "undefined" && process.versions && process.versions.node && !Module.morvPage) ? 1 : 0;
});
// Deflates (or inflates, at most `limit` bytes) into Module.morvZlibOut: its
// length, or -1 and Module.morvZlibError.
EM_JS(int, morv_node_zlib_run, (const char* bytes, int len, int inflate, int limit), {
  try {
    const zlib = require("zlib");
    const src = HEAPU8.slice(bytes, bytes + len);
    let out;
    if (inflate) {
      const r = zlib.inflateSync(src, {maxOutputLength: limit, info: true});
      // Bytes past the stream's end are no part of a record.
      if (r.engine.bytesWritten !== len) {
        Module.morvZlibError = "MORV_TRAILING";
        return -1;
      }
      out = r.buffer;
    } else {
      out = zlib.deflateSync(src, {level: 9});
    }
    Module.morvZlibOut = out;
    return out.length;
  } catch (e) {
    Module.morvZlibError = String(e.code || "");
    return -1;
  }
});
EM_JS(void, morv_node_zlib_take, (char* out), {
  HEAPU8.set(Module.morvZlibOut, out);
  Module.morvZlibOut = null;
});
// 1: cut short, 2: too large, 3: bytes past its end, 0: anything else.
EM_JS(int, morv_node_zlib_error, (), {
  const c = Module.morvZlibError || "";
  if (c === "MORV_TRAILING") return 3;
  return c === "Z_BUF_ERROR" ? 1 : (c === "ERR_BUFFER_TOO_LARGE" || c === "ERR_OUT_OF_RANGE") ? 2 : 0;
});

std::optional<std::string> Run(std::string_view in, bool inflate, std::size_t limit) {
  const int n = morv_node_zlib_run(in.data(), static_cast<int>(in.size()), inflate ? 1 : 0, static_cast<int>(limit));
  if (n < 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  if (n > 0) morv_node_zlib_take(out.data());
  return out;
}

}  // namespace

bool CanCompress() { return morv_node_zlib() != 0; }

std::string CompressionMissing() { return CanCompress() ? "" : "this form of morv cannot compress here"; }

std::optional<std::string> Compress(std::string_view raw) {
  if (!CanCompress()) return std::nullopt;
  return Run(raw, false, 0);
}

std::optional<std::string> Decompress(std::string_view packed, std::size_t limit, std::string& why) {
  if (!CanCompress()) {
    why = "this form of morv cannot unpack it";
    return std::nullopt;
  }
  auto out = Run(packed, true, limit);
  if (!out) {
    const int e = morv_node_zlib_error();
    why = e == 1   ? "it is cut short"
          : e == 2 ? "it unpacks to more than " + std::to_string(limit >> 20U) + " MiB"
          : e == 3 ? "it goes on past its end"
                   : "it is damaged (it does not unpack)";
  }
  return out;
}

}  // namespace morv
