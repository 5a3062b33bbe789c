// The emergency way out, without curses: a child process keeps the modes of a
// pseudo-terminal, changes them as the terminal console does, and dies of a
// signal; the reset string must reach standard output, the modes must be back,
// and the child must still end by its signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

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
