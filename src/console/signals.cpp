#include "console/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "console/errors.h"

namespace morv {
namespace {

using signal_flag::pending;
// A pipe the handler writes one byte to, so that a wait that began just before
// the signal arrived still wakes up (the flag alone would be seen too late).
int g_wake[2] = {-1, -1};
// What these did before, given back when the program exits. SIGXCPU (the
// processor time limit) ends a run the way SIGTERM does.
constexpr std::array<int, 4> kWaysOut = {SIGINT, SIGTERM, SIGHUP, SIGXCPU};
std::array<struct sigaction, kWaysOut.size()> g_before{};
bool g_installed = false;

extern "C" void OnSignal(int sig) {
  const int saved = errno;
  // SIGINT wins over the others: it is the key the user pressed.
  if (pending != SIGINT) pending = sig;
  if (g_wake[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &b, 1);
  }
  errno = saved;
}

// Once the program is on its way out, a signal has nothing left to interrupt:
// it must end the process as it would any other. Noted and ignored instead, a
// hang-up or SIGTERM that comes during the exit-time work (a sanitizer's leak
// check stops every thread and is stuck for good when a SIGCONT takes away its
// stop) would leave the process running with nobody to end it.
extern "C" void GiveBackSignals() {
  for (std::size_t i = 0; i < kWaysOut.size(); ++i) sigaction(kWaysOut[i], &g_before[i], nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  if (g_wake[0] < 0 && ::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_wake[0] = -1;
    g_wake[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read or sleep must wake up
  for (std::size_t i = 0; i < kWaysOut.size(); ++i) {
    sigaction(kWaysOut[i], &sa, g_installed ? nullptr : &g_before[i]);
  }
  if (!g_installed) {
    g_installed = true;
    // Runs before the exit-time work of anything set up before main.
    std::atexit(GiveBackSignals);
  }
  IgnoreWriteSignals();
}

void IgnoreWriteSignals() {
  // A write to a pipe whose reader went away, and one past the file size limit
  // (ulimit -f), then fail with EPIPE and EFBIG and take the run-time error
  // report like any other failed write, instead of killing the process with
  // the terminal still taken over, a word file half written or a temporary
  // file left behind.
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
  sigaction(SIGXFSZ, &ign, nullptr);
}

int SignalWakeFd() { return g_wake[0]; }

void NoteSignal(int sig) { pending = sig; }

void SetPendingSignalForTest(int sig) { pending = sig; }

void signal_flag::Throw(int sig) { ThrowSignal(sig); }

}  // namespace morv
