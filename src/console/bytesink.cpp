#include "console/bytesink.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "console/byteruns.h"
#include "console/codepage.h"
#include "console/errors.h"
#include "console/fdwrite.h"

namespace morv {

void FdSink::Write(std::string_view bytes) {
  if (const int err = WriteAll(fd_, bytes); err != 0) throw IoError{LinuxErrorNumber(err), "Write (screen)"};
}

namespace {

void AppendGlyph(std::string& out, char32_t cp) { AppendUtf8(out, cp); }
void AppendGlyph(PlainBytes& out, char32_t cp) {
  std::string utf8;  // at most four bytes: no allocation
  AppendUtf8(utf8, cp);
  out.append(utf8);
}

template <typename Out>
void AppendFrom(Out& out, std::string_view bytes, std::size_t from) {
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
    out.append(bytes.substr(run, i - run));
    AppendGlyph(out, GlyphOf(p[i]));
    run = ++i;
  }
  out.append(bytes.substr(run));
}

}  // namespace

void AppendPlainBytesFrom(std::string& out, std::string_view bytes, std::size_t from) {
  AppendFrom(out, bytes, from);
}

void AppendPlainBytesFrom(PlainBytes& out, std::string_view bytes, std::size_t from) {
  AppendFrom(out, bytes, from);
}

void PlainBytes::AppendPlainElsewise(std::string_view bytes) {
  Reserve(bytes.size());
  if (AppendPrintable(bytes)) return;
  // Whatever was copied is written over: the general path from the start.
  AppendPlainBytesFrom(*this, bytes, 0);
}

void PlainBytes::Grow(std::size_t n) {
  // Doubled at least: held bytes grow a line at a time.
  const std::size_t wanted = std::max({size_ + n, 2 * capacity_, std::size_t{4096}});
  std::unique_ptr<char[]> bigger(new char[wanted]);  // left unset: only what is held is read
  if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
  data_ = std::move(bigger);
  capacity_ = wanted;
}

}  // namespace morv
