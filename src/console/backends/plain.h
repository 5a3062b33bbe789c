// The plain console for pipes and scripts: text goes to a byte stream as it is
// written, in its plain form (console/bytesink.h), lines come from a byte stream.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/bytesink.h"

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

class PlainBackend final : public Backend {
 public:
  PlainBackend(ByteSource& in, ByteSink& out) : in_(in), out_(out) {}

  void Wrote(std::string_view bytes) override { AppendPlainBytes(pending_, bytes); }
  void LineEnd() override { pending_.push_back('\n'); }
  void LineAccepted(std::string_view line) override;
  void InterruptMark() override;
  void Show(ScreenModel& screen) override;
  Key NextKey() override;
  std::string_view TakePrintableRun(std::size_t max) override;
  void WaitUntil(SteadyTime deadline) override;
  void Stop() override;

  // Keys come from a terminal: they are decoded as a terminal's (its control
  // sequences dropped, the arrows among them), and what the terminal echoes
  // by itself is not echoed again.
  void FromTerminal(const TerminalEcho& echo);
  // The plain console shows the bytes written, never the screen model; the
  // console keeps the model only while somebody looks at it (the tests do).
  void WithoutScreenModel() { screen_model_ = false; }
  [[nodiscard]] bool WantsScreenModel() const override { return screen_model_; }

  // Bytes written but not yet handed to the sink.
  [[nodiscard]] const std::string& pending() const { return pending_; }

 private:
  void Flush();
  ByteSource& in_;
  ByteSink& out_;
  std::string pending_;
  KeyDecoder decoder_;
  Keys keys_;  // decoded but not yet handed over
  std::size_t keys_pos_ = 0;
  TerminalEcho echo_;
  bool line_end_echoed_ = false;  // the last Enter was a byte the terminal echoed
  bool screen_model_ = true;
  char buf_[65536];
  std::size_t buf_len_ = 0;
  std::size_t buf_pos_ = 0;
  bool at_end_ = false;
};

}  // namespace morv
