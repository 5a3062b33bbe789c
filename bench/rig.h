// A game for the micro-benchmarks: the state, a plain console whose output is
// thrown away and whose keyboard repeats the same answers for ever, a virtual
// clock (no pause ever sleeps), and the default word files in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/backends/plain.h"
#include "support/memfs.h"
#include "words/state.h"

namespace morv::bench {

// Counts the bytes and forgets them.
class DiscardSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { written_ += bytes.size(); }
  [[nodiscard]] std::size_t written() const { return written_; }

 private:
  std::size_t written_ = 0;
};

// The same text again and again: a dialogue that asks never runs out of answers.
class EndlessSource final : public ByteSource {
 public:
  explicit EndlessSource(std::string text) : text_(std::move(text)) {}
  std::size_t Read(char* buf, std::size_t max) override;

 private:
  std::string text_;
  std::size_t pos_ = 0;
};

class Rig {
 public:
  explicit Rig(std::string answers = "ed\n");

  Device& d() { return *device_; }
  State& st() { return device_->st; }
  Console& con() { return console_; }
  MemFileSystem& fs() { return fs_; }
  [[nodiscard]] std::size_t written() const { return sink_.written(); }

  // The tables as the main cycle finds them: the introduction's fills and
  // loads on the default word files, then "memory".
  void StartLikeTheGame();

 private:
  EndlessSource source_;
  DiscardSink sink_;
  std::unique_ptr<PlainBackend> backend_;  // its input buffer is large: keep it off the stack
  VirtualClock clock_;
  Console console_;
  MemFileSystem fs_;
  std::unique_ptr<Device> device_;
};

}  // namespace morv::bench
