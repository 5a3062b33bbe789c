// Where written bytes go (standard output, a transcript file, a test's
// string), and the plain form they take there: control bytes other than bell,
// backspace, LF and CR as their glyphs, so no escape sequence ever leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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

// Bytes held on to for one write later: a buffer that keeps its storage
// (it only grows), with the plain form's own append.
class PlainBytes {
 public:
  [[nodiscard]] std::string_view view() const { return {data_.get(), size_}; }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }
  void push_back(char c) {
    Reserve(1);
    data_[size_++] = c;
  }
  void append(std::string_view s) {
    Reserve(s.size());
    if (!s.empty()) std::memcpy(data_.get() + size_, s.data(), s.size());
    size_ += s.size();
  }
  // Appends the plain form of written bytes (AppendPlainBytes'). Printable
  // text, nearly every write, is copied and tested in one pass, in place.
  void AppendPlain(std::string_view bytes) {
    if (!AppendPrintable(bytes)) AppendPlainElsewise(bytes);
  }
  // Room for n bytes in all, made now (only the pages written to are kept in memory).
  void reserve(std::size_t n) {
    if (n > capacity_) Grow(n - size_);
  }

 private:
  // Room for n more bytes.
  void Reserve(std::size_t n) {
    if (n > capacity_ - size_) Grow(n);
  }
  void Grow(std::size_t n);
  // Appends printable text that fits in the storage as it is; false (and
  // nothing appended) for any other.
  bool AppendPrintable(std::string_view bytes) {
    if (bytes.size() > capacity_ - size_) return false;
    if (!CopyPrintable(reinterpret_cast<std::uint8_t*>(data_.get() + size_),
                       reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
      return false;
    }
    size_ += bytes.size();
    return true;
  }
  // AppendPlain for the rest: room made, then the general path.
  void AppendPlainElsewise(std::string_view bytes);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Appends the plain form of written bytes from `from` on; those before it
// are plain printable text.
void AppendPlainBytesFrom(std::string& out, std::string_view bytes, std::size_t from);
void AppendPlainBytesFrom(PlainBytes& out, std::string_view bytes, std::size_t from);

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
