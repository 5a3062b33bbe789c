// The plain console for pipes and scripts: text goes to a byte stream as it is
// written, in its plain form (console/bytesink.h), lines come from a byte stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/bytesink.h"
#include "console/plaintext.h"

namespace morv {

// Where the plain console's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to max bytes into buf; 0 at the end of input. Throws on failure or signal.
  virtual std::size_t Read(char* buf, std::size_t max) = 0;
};

// A file descriptor (standard input in a run).
class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::size_t Read(char* buf, std::size_t max) override;

 private:
  int fd_;
};

// In memory, for tests and for feeding the game in-process.
class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string data) : data_(std::move(data)) {}
  std::size_t Read(char* buf, std::size_t max) override;

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

// What the terminal that input comes from (if it is one) shows by itself of
// the keys typed on it, where the output goes.
struct TerminalEcho {
  bool terminal = false;  // the input is a terminal
  bool line = false;      // it echoes what is typed, the line end included
  bool control = false;   // it echoes Ctrl-C as "^C"
};
// Echoes count only when `out_fd` is that same terminal: output to a file or
// a pipe gets every line, as from a pipe.
TerminalEcho EchoOf(int in_fd, int out_fd);

// The plain console's output: the plain stream on the byte sink at every
// showing, less what the terminal the keys come from has shown by itself.
class PlainOutput final : public PlainText {
 public:
  using PlainText::PlainText;
  void LineAccepted(std::string_view line) override;
  void InterruptMark() override;

 private:
  friend class PlainBackend;
  TerminalEcho echo_;
  bool line_end_echoed_ = false;  // the last Enter was a byte the terminal echoed
};

// The plain console's input, and its output as the sink it presents.
class PlainBackend final : public Backend {
 public:
  PlainBackend(ByteSource& in, ByteSink& out) : in_(in), output_(out) {}

  OutputSink* Output() override { return &output_; }
  Key NextKey() override;
  std::string_view TakePrintableRun(std::size_t max) override;
  bool TakeEnter() override;
  [[nodiscard]] bool RecallsLines() const override { return false; }  // NextKey drops the arrows
  [[nodiscard]] bool KeyReady() const override { return keys_pos_ < keys_.size() || buf_pos_ < buf_len_; }
  void WaitUntil(SteadyTime deadline) override;

  // Keys come from a terminal: they are decoded as a terminal's (its control
  // sequences dropped, the arrows among them), and what the terminal echoes
  // by itself is not echoed again.
  void FromTerminal(const TerminalEcho& echo);

  // Bytes written but not yet handed to the sink.
  [[nodiscard]] std::string_view pending() const { return output_.pending(); }

 private:
  ByteSource& in_;
  PlainOutput output_;
  KeyDecoder decoder_;
  Keys keys_;  // decoded but not yet handed over
  std::size_t keys_pos_ = 0;
  char buf_[4096];  // a read's worth: larger ones only keep more memory (every read fills it)
  std::size_t buf_len_ = 0;
  std::size_t buf_pos_ = 0;
  bool at_end_ = false;
};

}  // namespace morv
