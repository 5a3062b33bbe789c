// The terminal backend without a terminal: which terminals it takes, and a
// life that never starts or fails to; and on a pseudo-terminal of its own, what
// a drawing sends. Its drawing plans are tested in console_drawing_test.cpp,
// its life in a real terminal by tests/terminal/.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "console/errors.h"
#include "console/screen.h"
#include "console/backends/terminal.h"
#include "console/backends/terminal_screen.h"
#include "console/fdwrite.h"
#include "support/child.h"

namespace morv {
namespace {

// Sets TERM for one test and puts it back.
class TermVariable {
 public:
  explicit TermVariable(const char* value) {
    if (const char* old = std::getenv("TERM")) old_ = old;
    if (value == nullptr) {
      unsetenv("TERM");
    } else {
      setenv("TERM", value, 1);
    }
  }
  ~TermVariable() {
    if (old_) {
      setenv("TERM", old_->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  TermVariable(const TermVariable&) = delete;
  TermVariable& operator=(const TermVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(TerminalUsable, OnlyKnownTerminalsThatCanMoveTheCursor) {
  struct Case {
    const char* term;
    bool usable;
  };
  for (const Case& c : std::vector<Case>{{nullptr, false},
                                         {"", false},
                                         {"dumb", false},
                                         {"no-such-terminal-here", false},
                                         {"xterm", true},
                                         {"screen", true}}) {
    TermVariable t(c.term);
    EXPECT_EQ(TerminalBackend::Usable(), c.usable) << (c.term ? c.term : "(unset)");
  }
}

TEST(TerminalBackendLife, NeverStartedIsHarmless) {
  TerminalBackend b;
  ScreenModel& s = b.screen();
  s.Put("hello");
  b.Show();
  EXPECT_EQ(s.pending_scrolls(), 0);
  b.WaitUntil(SteadyTime::min());
  EXPECT_THROW(b.NextKey(), EndOfInput);
  testing::internal::CaptureStdout();
  b.Stop();
  b.Stop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TerminalBackendLife, AStartThatFailsIsAnErrorAndTheStopPrintsWhatWasWritten) {
  TermVariable t("no-such-terminal-here");
  TerminalBackend b;
  try {
#if defined(__SANITIZE_ADDRESS__)
    // Curses keeps the little it set up for a terminal it could not open.
    __lsan::ScopedDisabler curses_keeps_it;
#endif
    b.Start();
    ADD_FAILURE() << "curses took over a terminal it does not know";
  } catch (const IoError& e) {
    EXPECT_EQ(e.error_number, ENOTTY);
    EXPECT_EQ(e.location, "Start (terminal)");
  }
  b.screen().Put("Runtime error 25 at Start (terminal).");
  b.Show();
  testing::internal::CaptureStdout();
  b.Stop();
  b.Stop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Runtime error 25 at Start (terminal).\n");
}

// Runs `scene` in a child process on a pseudo-terminal of 80x25 of its own,
// with TERM=xterm-256color, and returns everything it wrote there; nullopt
// when the child did not end well within the children's bound.
std::optional<std::string> OnATerminal(const std::function<void()>& scene) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("NO_COLOR");
    try {
      scene();
    } catch (...) {
      std::_Exit(3);
    }
    std::_Exit(0);
  }
  std::string out;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kChildTimeoutMs);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;  // the child is gone: EIO once the last holder of the terminal closed it
      out.append(buf, static_cast<std::size_t>(n));
      if (out.size() > test::kMaxChildOutput) break;
    } else if (std::chrono::steady_clock::now() > end) {
      break;
    }
  }
  ::close(master);
  // The terminal is closed while the child is still on its way out, before it
  // can be waited for: so wait, within the same bound.
  int status = 0;
  pid_t waited = 0;
  while ((waited = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() <= end) {
    ::poll(nullptr, 0, 5);
  }
  if (waited != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

// The second of two drawings of the output half, on the terminal a started
// backend has taken over: in between, six lines are written on a full screen
// (so it scrolls six times) and shown `showings` times.
struct SecondDrawing {
  std::string bytes;  // what the terminal was sent
  int cells = -1;     // what the drawing handed to curses
};

std::optional<SecondDrawing> DrawTwice(int showings) {
  int cells[2] = {-1, -1};
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return std::nullopt;
  const auto drawn = OnATerminal([showings, &pipe_fds] {
    TerminalBackend session;
    session.Start();
    ScreenModel model;
    TerminalScreen out(model);
    out.Begin(ColourMode::Sixteen);
    for (int i = 10; i < 40; ++i) {
      model.Put("line " + std::to_string(i));
      model.NewLine();
    }
    out.Shown();
    out.Draw();
    (void)WriteAll(1, "<first drawn>");  // the terminal's own bytes, not the screen's
    for (int i = 0; i < 6; ++i) {
      model.Put("more " + std::to_string(i));
      model.NewLine();
      if ((i + 1) % (6 / showings) == 0) out.Shown();
    }
    out.Draw();
    (void)WriteAll(1, "<second drawn>");
    const int n = out.cells_drawn();
    (void)WriteAll(pipe_fds[1], std::string_view(reinterpret_cast<const char*>(&n), sizeof n));
    out.End();
    session.Stop();
  });
  ::close(pipe_fds[1]);
  const bool got = ::read(pipe_fds[0], &cells[0], sizeof cells[0]) == static_cast<ssize_t>(sizeof cells[0]);
  ::close(pipe_fds[0]);
  if (!drawn || !got) return std::nullopt;
  const std::size_t from = drawn->find("<first drawn>");
  const std::size_t to = drawn->find("<second drawn>");
  if (from == std::string::npos || to == std::string::npos || to < from) return std::nullopt;
  return SecondDrawing{drawn->substr(from + 13, to - from - 13), cells[0]};
}

TEST(TerminalShowings, ShowingsBetweenTwoDrawingsAddUpTheirScrolls) {
  {
    TermVariable t("xterm-256color");
    if (!TerminalBackend::Usable()) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  }
  const std::optional<SecondDrawing> once = DrawTwice(1);
  ASSERT_TRUE(once.has_value());
  for (int i = 0; i < 6; ++i) EXPECT_NE(once->bytes.find("more " + std::to_string(i)), std::string::npos) << i;
  // The rows that only moved up are moved by the terminal, not sent again;
  // only the six rows the scroll brought in are drawn, whole, and "more 0" on
  // the blank bottom row that moved up with them.
  EXPECT_EQ(once->bytes.find("line "), std::string::npos) << once->bytes;
  EXPECT_EQ(once->cells, 6 * ScreenModel::kCols + 6);
  for (const int showings : {2, 3, 6}) {
    const std::optional<SecondDrawing> several = DrawTwice(showings);
    ASSERT_TRUE(several.has_value()) << showings;
    EXPECT_EQ(several->bytes, once->bytes) << showings << " showings";
    EXPECT_EQ(several->cells, once->cells) << showings << " showings";
  }
}

}  // namespace
}  // namespace morv
