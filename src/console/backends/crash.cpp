#include "console/backends/crash.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "console/errors.h"

namespace morv {
namespace {

// A crash handler may only write and tcsetattr, so what it needs is prepared
// beforehand in plain storage.
struct Emergency {
  int fd = 0;
  termios saved{};
  bool have_saved = false;
  std::array<char, 512> reset{};
  std::size_t reset_len = 0;
};
Emergency g_emergency;
// Every signal whose default ends the process, other than those the run turns
// into its own ways out (signals.h) and those it ignores: a crash, or a signal
// somebody sent. Each gets the terminal back first, then its default.
constexpr std::array<int, 16> kFixedFatalSignals = {SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGABRT,   SIGQUIT,
                                                    SIGTRAP, SIGSYS,    SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                                                    SIGPROF, SIGSTKFLT, SIGPWR,  SIGIO};
// The action each signal had before it was armed, in what a restore needs:
// the C library's signal set is 128 bytes, of which the system reads one word,
// and a whole `struct sigaction` for every signal kept three pages in memory.
struct OldAction {
  void (*handler)(int) = SIG_DFL;                     // without SA_SIGINFO
  void (*action)(int, siginfo_t*, void*) = nullptr;  // with it
  std::uint64_t mask = 0;                             // bit s - 1: signal s blocked
  int flags = 0;
};
std::array<OldAction, NSIG> g_old_crash{};
std::array<bool, NSIG> g_crash_caught{};
volatile std::sig_atomic_t g_crash_armed = 0;

template <typename F>
void ForEachFatalSignal(F&& f) {
  for (int sig : kFixedFatalSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < NSIG; ++sig) f(sig);
}

void EmergencyRestore() {
  if (g_emergency.reset_len > 0) {
    [[maybe_unused]] const ssize_t n = ::write(1, g_emergency.reset.data(), g_emergency.reset_len);
  }
  if (g_emergency.have_saved) ::tcsetattr(g_emergency.fd, TCSANOW, &g_emergency.saved);
}

OldAction Kept(const struct sigaction& sa) {
  OldAction old;
  old.flags = sa.sa_flags;
  if ((sa.sa_flags & SA_SIGINFO) != 0) {
    old.action = sa.sa_sigaction;
  } else {
    old.handler = sa.sa_handler;
  }
  for (int s = 1; s < NSIG && s <= 64; ++s) {
    if (sigismember(&sa.sa_mask, s) == 1) old.mask |= std::uint64_t{1} << (s - 1);
  }
  return old;
}

// Puts back the action kept for `sig`; only calls a signal handler may make.
void Restore(int sig) {
  const OldAction& old = g_old_crash[static_cast<std::size_t>(sig)];
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  for (int s = 1; s < NSIG && s <= 64; ++s) {
    if ((old.mask >> (s - 1) & 1U) != 0) sigaddset(&sa.sa_mask, s);
  }
  sa.sa_flags = old.flags;
  if ((old.flags & SA_SIGINFO) != 0) {
    sa.sa_sigaction = old.action;
  } else {
    sa.sa_handler = old.handler;
  }
  sigaction(sig, &sa, nullptr);
}

bool IsFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

// A signal the program was started with ignored (nohup, `trap '' SIG`):
// sent, it cannot end the process, so it must not give the terminal back.
// (abort() ends the process whatever SIGABRT did.)
bool WasIgnored(int sig) {
  if (sig == SIGABRT) return false;
  const OldAction& old = g_old_crash[static_cast<std::size_t>(sig)];
  return (old.flags & SA_SIGINFO) == 0 && old.handler == SIG_IGN;
}

extern "C" void OnCrash(int sig, siginfo_t* info, void* /*context*/) {
  const bool sent = !IsFault(sig) || info == nullptr || info->si_code <= 0;
  if (sent && sig > 0 && sig < NSIG && WasIgnored(sig)) return;
  if (g_crash_armed != 0) {
    g_crash_armed = 0;
    EmergencyRestore();
  }
  if (sig > 0 && sig < NSIG) Restore(sig);
  // A fault repeats by itself when the handler returns (now to the old
  // handler); any other signal (sent, or raised by a timer or a limit) has to
  // come again, so that it ends the process with its own status.
  if (sent) raise(sig);
}

}  // namespace

void EndForLackOfMemory() {
  if (g_crash_armed != 0) {
    g_crash_armed = 0;
    EmergencyRestore();
  }
  [[maybe_unused]] const ssize_t n = ::write(2, kOutOfMemory.data(), kOutOfMemory.size());
  ::_exit(ENOMEM);
}

void KeepTerminalModes(int fd) {
  g_emergency.fd = fd;
  g_emergency.have_saved = ::tcgetattr(fd, &g_emergency.saved) == 0;
}

void PutBackTerminalModes() {
  if (g_emergency.have_saved) ::tcsetattr(g_emergency.fd, TCSADRAIN, &g_emergency.saved);
}

void ArmCrashHandlers(std::string_view reset) {
  const std::size_t n = std::min(reset.size(), g_emergency.reset.size());
  std::memcpy(g_emergency.reset.data(), reset.data(), n);
  g_emergency.reset_len = n;
  struct sigaction sa {};
  sa.sa_sigaction = OnCrash;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  ForEachFatalSignal([&](int sig) {
    const auto i = static_cast<std::size_t>(sig);
    struct sigaction old {};
    g_crash_caught[i] = sigaction(sig, &sa, &old) == 0;
    if (g_crash_caught[i]) g_old_crash[i] = Kept(old);
  });
  g_crash_armed = 1;
}

void DisarmCrashHandlers() {
  g_crash_armed = 0;
  ForEachFatalSignal([](int sig) {
    const auto i = static_cast<std::size_t>(sig);
    if (g_crash_caught[i]) Restore(sig);
    g_crash_caught[i] = false;
  });
}

}  // namespace morv
