#include "console/backends/continued.h"

#include <csignal>
#include <cstdlib>

namespace morv {
namespace {

// Process-wide, because a signal handler can reach nothing else.
volatile std::sig_atomic_t g_continued = 0;
struct sigaction g_before {};
bool g_watching = false;

extern "C" void OnContinue(int /*sig*/) { g_continued = 1; }

extern "C" void GiveBackContinue() { sigaction(SIGCONT, &g_before, nullptr); }

}  // namespace

void WatchForContinue() {
  struct sigaction cont {};
  cont.sa_handler = OnContinue;
  sigemptyset(&cont.sa_mask);
  cont.sa_flags = SA_RESTART;  // nothing to wake: the terminal console looks at the flag as it polls
  sigaction(SIGCONT, &cont, g_watching ? nullptr : &g_before);
  if (!g_watching) {
    g_watching = true;
    std::atexit(GiveBackContinue);
  }
}

bool TakeContinued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

}  // namespace morv
