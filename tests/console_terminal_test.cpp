// The terminal backend without a terminal: which terminals it takes, and a
// life that never starts or fails to. Its drawing is tested in
// console_drawing_test.cpp, its life in a real terminal by tests/terminal/.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "console/errors.h"
#include "console/screen.h"
#include "console/backends/terminal.h"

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

}  // namespace
}  // namespace morv
