#include "console/bytesink.h"

#include <array>
#include <cstdint>

#include "console/byteruns.h"
#include "console/codepage.h"
#include "console/errors.h"
#include "console/fdwrite.h"

namespace morv {

void FdSink::Write(std::string_view bytes) {
  if (const int err = WriteAll(fd_, bytes); err != 0) throw IoError{LinuxErrorNumber(err), "Write (screen)"};
}

void AppendPlainBytesFrom(std::string& out, std::string_view bytes, std::size_t from) {
  // Runs of bytes that pass as they are go in at once.
  static constexpr auto kAsIs = [] {
    std::array<bool, 256> t{};
    for (int b = 32; b <= 126; ++b) t[static_cast<std::size_t>(b)] = true;
    for (int b : {7, 8, 10, 13}) t[static_cast<std::size_t>(b)] = true;
    return t;
  }();
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t run = 0;  // where the bytes not yet appended begin
  std::size_t i = from;
  while (i < n) {
    i += PrintableRun(p + i, n - i);
    if (i == n) break;
    if (kAsIs[p[i]]) {
      ++i;
      continue;
    }
    out.append(bytes.data() + run, i - run);
    AppendUtf8(out, GlyphOf(p[i]));
    run = ++i;
  }
  out.append(bytes.data() + run, n - run);
}

}  // namespace morv
