// Arbitrary bytes typed at the terminal console itself: the backend takes a
// pseudo-terminal over as it takes a user's terminal (curses on the slave as
// standard input and output, a terminal type from the system's terminfo), a
// thread types the bytes on the master in bursts, with pauses and new window
// sizes between them, and the console reads lines from it until the run's own
// closing Ctrl-C. Checked: every line is at most 126 characters of bytes the
// key layer lets through, every Ctrl-C typed arrives as an interrupt, the
// screen's cursor stays on the 80x25 screen, and Stop gives the terminal back
// in the modes it had.
//
// The input: bytes to type, where 0xFF starts a command:
//   FF FF      a 0xFF typed
//   FF 00-3F   the end of a burst: wait until the console has read all of it,
//              then pause 0, 5 or 40 ms (the command's low two bits: 0, 1, 2-3;
//              a second of pauses in all at most)
//   FF 40-7F   a new window size (rows and columns from the command and the
//              byte after it), announced as a terminal announces it
//   FF 80-FE   that byte typed
// The first byte chooses the terminal type.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/backends/terminal.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/screen.h"

namespace {

using namespace morv;

void Check(bool ok) {
  if (!ok) std::abort();
}

// What the typing thread does between bursts.
struct Step {
  std::string bytes;  // typed in one write
  int pause_ms = 0;   // after the console has read them
  int rows = 0;       // a new window size first, when not 0
  int cols = 0;
};

// A run's pauses add up to at most this, so that how long a run takes is the
// harness's, not the input's: a run past the fuzzer's timeout is then a fault.
constexpr int kPausesMs = 1000;

std::vector<Step> StepsOf(std::string_view in) {
  std::vector<Step> steps(1);
  int paused = 0;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(in[i]);
    if (b != 0xFF || i + 1 == in.size()) {
      steps.back().bytes.push_back(static_cast<char>(b));
      continue;
    }
    const auto op = static_cast<std::uint8_t>(in[++i]);
    if (op < 0x40) {
      static constexpr int kPauses[4] = {0, 5, 40, 40};
      steps.back().pause_ms = std::min(kPauses[op & 3], kPausesMs - paused);
      paused += steps.back().pause_ms;
      steps.emplace_back();
    } else if (op < 0x80) {
      Step resize;
      resize.rows = 1 + (op & 0x3F);
      resize.cols = i + 1 < in.size() ? 1 + static_cast<std::uint8_t>(in[++i]) : 80;
      steps.push_back(resize);
      steps.emplace_back();
    } else {
      steps.back().bytes.push_back(static_cast<char>(op));
    }
  }
  // The run's own end: the console's way out from a line being read.
  steps.push_back(Step{"\x03"});
  return steps;
}

// Types the steps on the master and reads what the terminal is sent, so that
// the drawing never waits on a full pseudo-terminal; stops when told.
void Type(int master, int slave, const std::vector<Step>& steps, const std::atomic<bool>& stop) {
  std::size_t next = 0;
  std::size_t written = 0;  // of steps[next].bytes
  auto resume = std::chrono::steady_clock::now();
  char buf[4096];
  for (;;) {
    // Whatever the console writes is drained, also once it has stopped.
    while (::read(master, buf, sizeof buf) > 0) {
    }
    if (stop.load()) return;
    int unread = 0;
    ::ioctl(slave, FIONREAD, &unread);
    if (next < steps.size() && unread == 0 && std::chrono::steady_clock::now() >= resume) {
      const Step& s = steps[next];
      if (s.rows != 0) {
        const winsize ws{static_cast<unsigned short>(s.rows), static_cast<unsigned short>(s.cols), 0, 0};
        ::ioctl(master, TIOCSWINSZ, &ws);
        // The kernel signals the terminal's foreground job; this one is no job.
        ::kill(::getpid(), SIGWINCH);
      }
      while (written < s.bytes.size()) {
        const ssize_t n = ::write(master, s.bytes.data() + written, s.bytes.size() - written);
        if (n <= 0) break;  // full: the rest once the console has read some
        written += static_cast<std::size_t>(n);
      }
      if (written == s.bytes.size()) {
        resume = std::chrono::steady_clock::now() + std::chrono::milliseconds(s.pause_ms);
        ++next;
        written = 0;
      }
    }
    pollfd p{master, POLLIN, 0};
    ::poll(&p, 1, 1);
  }
}

// A line as read: at most 126 characters, none of them a control byte, and
// bytes from the upper half only where such bytes were typed.
void CheckLine(const Str255& line, bool upper_typed) {
  Check(line.size() <= Console::kLineLimit);
  for (char c : line.view()) {
    const auto b = static_cast<std::uint8_t>(c);
    Check(b >= 32 && b != 127);
    Check(b < 128 || upper_typed);
  }
}

void CheckScreen(const ScreenModel& screen) {
  Check(screen.col() >= 1 && screen.col() <= ScreenModel::kCols);
  Check(screen.row() >= 1 && screen.row() <= ScreenModel::kRows);
}

bool SameModes(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag || a.c_lflag != b.c_lflag) {
    return false;
  }
  for (std::size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// The fuzzer's own watchdog (its timer, its stop requests) keeps its handlers
// while the backend has the terminal: taken by the backend's crash handlers,
// each tick of the timer would give the terminal back in the middle of a run.
// The backend installs those in Start, so until they are put back the timer
// is held still: a tick inside Start ran the crash handler, which gave the
// terminal its first modes for the rest of the run (line mode, signals on), and
// the line discipline then dropped all that was typed at each Ctrl-C, the
// run's own last one too, so the run waited for a key that never came.
class FuzzerSignals {
 public:
  FuzzerSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], nullptr, &kept_[i]);
    const itimerval still{};
    ::setitimer(ITIMER_REAL, &still, &timer_);
  }
  ~FuzzerSignals() { PutBack(); }
  FuzzerSignals(const FuzzerSignals&) = delete;
  FuzzerSignals& operator=(const FuzzerSignals&) = delete;

  void PutBack() {
    if (put_back_) return;
    put_back_ = true;
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &kept_[i], nullptr);
    // What was left of the period, then the period as before (none: no timer).
    ::setitimer(ITIMER_REAL, &timer_, nullptr);
  }

 private:
  static constexpr std::array<int, 7> kSignals = {SIGALRM, SIGUSR1, SIGUSR2, SIGINT, SIGTERM, SIGHUP, SIGXCPU};
  std::array<struct sigaction, kSignals.size()> kept_{};
  itimerval timer_{};
  bool put_back_ = false;
};

// The backend has the terminal in its own mode: every key reaches the key
// layer as a byte (Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q among them), none is
// kept, echoed or acted on by the line discipline.
void CheckTakenOver(int slave) {
  termios t{};
  Check(::tcgetattr(slave, &t) == 0);
  Check((t.c_lflag & (ICANON | ECHO | ISIG)) == 0);
  Check((t.c_iflag & IXON) == 0);
}

std::vector<const char*> g_terms;  // the terminal types this system describes

// Standard input and output on the pseudo-terminal's slave for one run, put
// back as they were afterwards.
class OnSlave {
 public:
  explicit OnSlave(int slave) {
    std::fflush(stdout);
    in_ = ::dup(0);
    out_ = ::dup(1);
    Check(in_ >= 0 && out_ >= 0);
    Check(::dup2(slave, 0) == 0 && ::dup2(slave, 1) == 1);
  }
  ~OnSlave() {
    std::fflush(stdout);
    ::dup2(in_, 0);
    ::dup2(out_, 1);
    ::close(in_);
    ::close(out_);
  }
  OnSlave(const OnSlave&) = delete;
  OnSlave& operator=(const OnSlave&) = delete;

 private:
  int in_ = -1;
  int out_ = -1;
};

void Run(const char* term, std::string_view input) {
  const std::vector<Step> steps = StepsOf(input);
  std::size_t interrupts_typed = 0;  // the run's own closing one too
  bool upper_typed = false;
  for (const Step& s : steps) {
    for (char c : s.bytes) {
      interrupts_typed += c == 3;
      upper_typed = upper_typed || static_cast<std::uint8_t>(c) >= 128;
    }
  }

  int master = -1;
  int slave = -1;
  winsize ws{ScreenModel::kRows, ScreenModel::kCols, 0, 0};
  Check(::openpty(&master, &slave, nullptr, nullptr, &ws) == 0);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  termios before{};
  Check(::tcgetattr(slave, &before) == 0);
  ::setenv("TERM", term, 1);
  {
    OnSlave on(slave);
    TerminalBackend backend;
    VirtualClock clock(0);
    Console con(backend, clock);
    FuzzerSignals fuzzer;
    backend.Start();
    fuzzer.PutBack();
    CheckTakenOver(slave);
    std::atomic<bool> stop{false};
    std::thread typist(Type, master, slave, std::cref(steps), std::cref(stop));
    std::size_t interrupts = 0;
    // Every Ctrl-C typed ends the line being read; the last one is the run's.
    while (interrupts < interrupts_typed) {
      try {
        Str255 line;
        con.ReadLine(line);
        CheckLine(line, upper_typed);
        con.WriteLine(line.view());
        // Between lines the game only looks at what was typed ahead.
        backend.WaitUntil(SteadyTime::min());
      } catch (const Interrupted&) {
        ++interrupts;
      }
      CheckScreen(backend.screen());
    }
    backend.Stop();
    stop.store(true);
    typist.join();
  }
  termios after{};
  Check(::tcgetattr(slave, &after) == 0);
  Check(SameModes(before, after));
  ::close(slave);
  ::close(master);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // A Ctrl-Z typed is then no key: it must not stop the fuzzer's own job.
  std::signal(SIGTSTP, SIG_IGN);
  // Shorter than the default, so that a run's pauses reach past it quickly.
  ::setenv("ESCDELAY", "20", 1);
  for (const char* term : {"xterm-256color", "xterm", "linux", "vt100", "screen", "ansi"}) {
    ::setenv("TERM", term, 1);
    if (TerminalBackend::Usable()) g_terms.push_back(term);
  }
  Check(!g_terms.empty());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  Run(g_terms[data[0] % g_terms.size()], input);
  return 0;
}
