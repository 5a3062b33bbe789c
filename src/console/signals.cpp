#include "console/signals.h"

#include "console/errors.h"

namespace morv {
namespace {

// The one process-wide value here: signal handlers can reach nothing else.
volatile std::sig_atomic_t g_pending = 0;

extern "C" void OnSignal(int sig) {
  // SIGINT wins over the others: it is the key the user pressed.
  if (g_pending != SIGINT) g_pending = sig;
}

}  // namespace

void InstallSignalHandlers() {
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

void SetPendingSignalForTest(int sig) { g_pending = sig; }

void ThrowIfSignalled() {
  const int sig = g_pending;
  if (sig == 0) return;
  if (sig == SIGINT) throw Interrupted{};
  throw Terminated{sig};
}

}  // namespace morv
