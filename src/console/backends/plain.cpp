#include "console/backends/plain.h"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstring>
#include <ctime>

#include "console/errors.h"
#include "console/signals.h"

namespace morv {

namespace {

#ifdef __EMSCRIPTEN__
// The command line's own build (morv-node.js) blocks in Node for the time:
// its reads and writes are Node's blocking calls already, and nothing else in
// the process waits on the event loop. Elsewhere (1 is not returned) the time
// goes back to the event loop.
EM_JS(int, morv_block_for, (int ms), {
  if (!Module.morvBlocks) return 0;
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
  return 1;
});

// The web runtime delivers no signals and has no ppoll: a timed wait is a
// sleep, and a descriptor counts as readable.
bool WaitReadable(int /*fd*/, const timespec* timeout) {
  ThrowIfSignalled();
  if (timeout == nullptr) return true;
  const auto ms = timeout->tv_sec * 1000 + (timeout->tv_nsec + 999999) / 1000000;
  if (morv_block_for(static_cast<int>(ms)) == 0) emscripten_sleep(static_cast<unsigned>(ms));
  return false;
}
#else
// Waits until fd is readable or a signal has arrived (then it throws). With a
// timeout, returns false when the time ran out first.
bool WaitReadable(int fd, const timespec* timeout) {
  for (;;) {
    ThrowIfSignalled();
    const int wake = SignalWakeFd();
    if (wake < 0 && fd < 0) {
      // No handlers installed (tests): a plain sleep is enough.
      if (timeout != nullptr) nanosleep(timeout, nullptr);
      return false;
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int rc = ::ppoll(p, 2, timeout, nullptr);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return true;  // let the read itself report what is wrong
    }
    if (rc == 0) return false;
    if (p[1].revents != 0) {
      ThrowIfSignalled();
      char drain[64];
      while (::read(wake, drain, sizeof drain) > 0) {
      }
    }
    if (p[0].revents != 0) return true;
    if (timeout != nullptr) return false;
  }
}
#endif

}  // namespace

std::size_t FdSource::Read(char* buf, std::size_t max) {
  for (;;) {
    if (SignalWakeFd() >= 0) WaitReadable(fd_, nullptr);
    const ssize_t n = ::read(fd_, buf, max);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) {
      ThrowIfSignalled();
      continue;
    }
    throw IoError{LinuxErrorNumber(errno), "ReadLine (keyboard)"};
  }
}

std::size_t StringSource::Read(char* buf, std::size_t max) {
  const std::size_t n = std::min(max, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, n);
  pos_ += n;
  return n;
}

TerminalEcho EchoOf(int in_fd, int out_fd) {
  TerminalEcho echo;
  termios t{};
  if (::tcgetattr(in_fd, &t) != 0) return echo;
  echo.terminal = true;
  struct stat in {};
  struct stat out {};
  if (::fstat(in_fd, &in) != 0 || ::fstat(out_fd, &out) != 0 || !S_ISCHR(out.st_mode) || in.st_rdev != out.st_rdev) {
    return echo;
  }
  echo.line = (t.c_lflag & ECHO) != 0;
  echo.control = echo.line && (t.c_lflag & ECHOCTL) != 0 && (t.c_lflag & ISIG) != 0;
  return echo;
}

void PlainOutput::LineAccepted(std::string_view line) {
  // The terminal has shown the line as it was typed, its line end too (unless
  // the input ended without one).
  if (echo_.line) {
    if (!line_end_echoed_) held().push_back('\n');
    return;
  }
  PlainText::LineAccepted(line);
}

void PlainOutput::InterruptMark() {
  if (!echo_.control) held().append("^C");
  held().push_back('\n');
}

void PlainBackend::FromTerminal(const TerminalEcho& echo) {
  output_.echo_ = echo;
  if (echo.terminal) decoder_ = KeyDecoder(KeyDecoder::Source::Terminal);
}

Key PlainBackend::NextKey() {
  for (;;) {
    ThrowIfSignalled();
    while (keys_pos_ < keys_.size()) {
      const Key key = keys_[keys_pos_++];
      switch (key.kind) {
        case Key::Kind::Up:  // no recall on the plain console
        case Key::Kind::Down:
          continue;
        case Key::Kind::Interrupt:
          throw Interrupted{};
        case Key::Kind::Enter:
          output_.line_end_echoed_ = !at_end_;
          return key;
        default:
          return key;
      }
    }
    if (buf_pos_ == buf_len_) {
      if (!at_end_) {
        // The read may wait for the user: everything written is out first.
        output_.Show();
        buf_len_ = in_.Read(buf_, sizeof buf_);
        buf_pos_ = 0;
        if (buf_len_ == 0) at_end_ = true;
      }
      if (at_end_) {
        // A last line without its line end still counts.
        if (decoder_.in_line()) {
          keys_ = decoder_.Feed('\n');
          keys_pos_ = 0;
          continue;
        }
        // An interrupt that came while the end was read is the way out, not the end.
        ThrowIfSignalled();
        throw EndOfInput{};
      }
    }
    keys_ = decoder_.Feed(static_cast<std::uint8_t>(buf_[buf_pos_++]));
    keys_pos_ = 0;
  }
}

std::string_view PlainBackend::TakePrintableRun(std::size_t max) {
  ThrowIfSignalled();
  if (keys_pos_ < keys_.size()) return {};  // keys decoded before come first
  const std::size_t left = buf_len_ - buf_pos_;
  const std::size_t n = decoder_.TakePrintableRun({buf_ + buf_pos_, left < max ? left : max});
  const std::string_view run(buf_ + buf_pos_, n);
  buf_pos_ += n;
  return run;
}

bool PlainBackend::TakeEnter() {
  // As NextKey takes a line end that is already read, when no key waits before it.
  if (keys_pos_ < keys_.size() || buf_pos_ == buf_len_) return false;
  ThrowIfSignalled();
  if (!decoder_.TakeLineEnd(static_cast<std::uint8_t>(buf_[buf_pos_]))) return false;
  ++buf_pos_;
  output_.line_end_echoed_ = !at_end_;
  return true;
}

void PlainBackend::WaitUntil(SteadyTime deadline) {
  ThrowIfSignalled();
  if (deadline == SteadyTime::min()) return;
  for (;;) {
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= SteadyTime::duration::zero()) return;
    // The kernel may end a wait up to 0.1 % of it late (2 ms of a 2 s pause):
    // a long wait stops a little early, and a short one takes the rest.
    if (left > std::chrono::milliseconds(2)) left -= left / 512;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(secs.count());
    ts.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - secs).count());
    WaitReadable(-1, &ts);
  }
}

}  // namespace morv
