// Where written bytes go (standard output, a transcript file, a test's
// string), and the plain form they take there: control bytes other than bell,
// backspace, LF and CR as their glyphs, so no escape sequence ever leaves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/byteruns.h"

namespace morv {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;  // throws IoError
};

// A file descriptor (standard output in a run, or the transcript's file).
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

// In memory, for tests and for feeding the game in-process.
class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { data_.append(bytes); }
  [[nodiscard]] const std::string& data() const { return data_; }
  void clear() { data_.clear(); }

 private:
  std::string data_;
};

// Appends the plain form of written bytes from `from` on; those before it
// are plain printable text.
void AppendPlainBytesFrom(std::string& out, std::string_view bytes, std::size_t from);

// Appends the plain form of written bytes. Nearly every write is printable
// text alone, which goes in as it is, here.
inline void AppendPlainBytes(std::string& out, std::string_view bytes) {
  const std::size_t run = PrintableRun(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (run == bytes.size()) {
    out.append(bytes);
    return;
  }
  AppendPlainBytesFrom(out, bytes, run);
}

}  // namespace morv
