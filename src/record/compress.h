// The record's edges: deflate in the zlib format (what the page's
// CompressionStream("deflate") and Node's zlib speak too), and the text form
// of a link (base64url, no padding). The codec itself works on the plain bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morv {

// Whether this build can compress here: natively when the system's zlib can
// be loaded, under Node through its own zlib; on the page the page's script
// does it at its edge.
bool CanCompress();
// Empty when it can; else why not, for a message.
std::string CompressionMissing();
// Nothing when it cannot (see CanCompress).
std::optional<std::string> Compress(std::string_view raw);

// The bytes back, or nothing with `why` set: a stream that is not deflate,
// cut short, with bytes after its end, or that would grow past `limit`.
std::optional<std::string> Decompress(std::string_view packed, std::size_t limit, std::string& why);

std::string ToTextForm(std::string_view bytes);
// Nothing when the text holds a character outside base64url or has an
// impossible length.
std::optional<std::string> FromTextForm(std::string_view text);

// A record as it was handed over: the binary file, or its text form alone, as
// a link (anything up to "#r=" is left out), with spaces and line ends
// around it. Gives the compressed bytes, or nothing with `why` set.
std::optional<std::string> RecordBytesOf(std::string_view file, std::string& why);

}  // namespace morv
