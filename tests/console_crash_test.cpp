// The emergency way out, without curses: a child process keeps the modes of a
// pseudo-terminal, changes them as the terminal console does, and dies of a
// signal; the reset string must reach standard output, the modes must be back,
// and the child must still end by its signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "console/backends/crash.h"

namespace morv {
namespace {

struct Death {
  int signal = 0;          // what ended the child, 0 if it exited
  std::string out;         // what it wrote to standard output
  bool echo_back = false;  // the pseudo-terminal echoes again afterwards
};

// `how` is what the child does once the handlers are armed and the modes changed.
Death DieWhileArmed(void (*how)()) {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);  // bounded, whatever happens
    // The abort case would leave a core file in the test's directory.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::dup2(out[1], 1);
    KeepTerminalModes(slave);
    ArmCrashHandlers("RESET");
    termios raw{};
    ::tcgetattr(slave, &raw);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    ::tcsetattr(slave, TCSANOW, &raw);
    how();
    ::_exit(0);
  }
  ::close(out[1]);
  Death d;
  char buf[256];
  ssize_t n = 0;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) d.out.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) d.signal = WTERMSIG(status);
  termios after{};
  ::tcgetattr(slave, &after);
  d.echo_back = (after.c_lflag & ECHO) != 0 && (after.c_lflag & ICANON) != 0;
  ::close(slave);
  ::close(master);
  return d;
}

TEST(CrashPath, ASignalThatEndsTheProcessPutsTheTerminalBackFirst) {
  struct Case {
    const char* name;
    void (*how)();
    int signal;
  };
  const Case cases[] = {
      {"abort", [] { std::abort(); }, SIGABRT},
      {"SIGUSR1 sent", [] { ::kill(::getpid(), SIGUSR1); }, SIGUSR1},
      {"SIGALRM", [] { ::raise(SIGALRM); }, SIGALRM},
      {"a real-time signal", [] { ::raise(SIGRTMIN + 1); }, SIGRTMIN + 1},
  };
  for (const Case& c : cases) {
    const Death d = DieWhileArmed(c.how);
    EXPECT_EQ(d.signal, c.signal) << c.name;
    EXPECT_EQ(d.out, "RESET") << c.name;
    EXPECT_TRUE(d.echo_back) << c.name;
  }
}

TEST(CrashPath, DisarmedNothingIsWrittenAndTheSignalKeepsItsDefault) {
  const Death d = DieWhileArmed([] {
    DisarmCrashHandlers();
    ::raise(SIGUSR2);
  });
  EXPECT_EQ(d.signal, SIGUSR2);
  EXPECT_EQ(d.out, "");
  EXPECT_FALSE(d.echo_back);
}

// Disarming gives every signal back the action it had before: its handler,
// flags and blocked signals, whichever kind of handler it was.
TEST(CrashPath, DisarmingPutsBackTheActionsThereWereBefore) {
  struct Before {
    int signal;
    bool with_info;  // an SA_SIGINFO handler, else a plain one
    int flags;
    std::vector<int> blocked;
  };
  static void (*const plain)(int) = [](int) {};
  static void (*const with_info)(int, siginfo_t*, void*) = [](int, siginfo_t*, void*) {};
  const std::vector<Before> before = {
      {SIGUSR1, false, SA_RESTART, {SIGUSR2, SIGTERM}},
      {SIGALRM, true, SA_SIGINFO | SA_NODEFER, {SIGRTMIN + 2, SIGRTMAX}},
      {SIGRTMIN + 3, false, 0, {SIGHUP}},
  };
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(10);
    for (const Before& b : before) {
      struct sigaction sa {};
      sigemptyset(&sa.sa_mask);
      for (int s : b.blocked) sigaddset(&sa.sa_mask, s);
      sa.sa_flags = b.flags;
      if (b.with_info) {
        sa.sa_sigaction = with_info;
      } else {
        sa.sa_handler = plain;
      }
      if (::sigaction(b.signal, &sa, nullptr) != 0) ::_exit(10);
    }
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGVTALRM, &ignored, nullptr);
    ArmCrashHandlers("RESET");
    DisarmCrashHandlers();
    for (const Before& b : before) {
      struct sigaction now {};
      ::sigaction(b.signal, nullptr, &now);
      if (b.with_info ? now.sa_sigaction != with_info : now.sa_handler != plain) ::_exit(11);
      if ((now.sa_flags & (SA_SIGINFO | SA_RESTART | SA_NODEFER)) != b.flags) ::_exit(12);
      for (int s = 1; s < NSIG; ++s) {
        const bool want = std::find(b.blocked.begin(), b.blocked.end(), s) != b.blocked.end();
        if ((sigismember(&now.sa_mask, s) == 1) != want) ::_exit(13);
      }
    }
    struct sigaction now {};
    ::sigaction(SIGVTALRM, nullptr, &now);
    if (now.sa_handler != SIG_IGN) ::_exit(14);
    ::sigaction(SIGUSR2, nullptr, &now);
    if (now.sa_handler != SIG_DFL) ::_exit(15);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not set up; 11: handler; 12: flags; 13: mask; 14, 15: others";
}

TEST(CrashPath, TheNormalWayOutPutsTheModesBack) {
  const Death d = DieWhileArmed([] {
    DisarmCrashHandlers();
    PutBackTerminalModes();
    ::_exit(0);
  });
  EXPECT_EQ(d.signal, 0);
  EXPECT_TRUE(d.echo_back);
}

}  // namespace
}  // namespace morv
