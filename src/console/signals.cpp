#include "console/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/errors.h"

namespace morv {
namespace {

// The one process-wide value here: signal handlers can reach nothing else.
volatile std::sig_atomic_t g_pending = 0;
// A pipe the handler writes one byte to, so that a wait that began just before
// the signal arrived still wakes up (the flag alone would be seen too late).
int g_wake[2] = {-1, -1};

extern "C" void OnSignal(int sig) {
  const int saved = errno;
  // SIGINT wins over the others: it is the key the user pressed.
  if (g_pending != SIGINT) g_pending = sig;
  if (g_wake[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &b, 1);
  }
  errno = saved;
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
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
}

int PendingSignal() { return g_pending; }

int SignalWakeFd() { return g_wake[0]; }

void SetPendingSignalForTest(int sig) { g_pending = sig; }

void ThrowIfSignalled() { ThrowForSignal(g_pending); }

}  // namespace morv
