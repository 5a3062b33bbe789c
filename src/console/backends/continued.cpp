#include "console/backends/continued.h"

#include <pthread.h>
#include <signal.h>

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

bool StopAllowed() {
  struct sigaction now {};
  sigaction(SIGTSTP, nullptr, &now);
  return now.sa_handler != SIG_IGN;
}

bool StopForTheShell() {
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction before {};
  sigaction(SIGTSTP, &stop, &before);
  if (before.sa_handler == SIG_IGN) {
    sigaction(SIGTSTP, &before, nullptr);
    return false;
  }
  g_continued = 0;
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t mask;
  pthread_sigmask(SIG_UNBLOCK, &tstp, &mask);
  // The whole process group, as the terminal sends it: whatever runs with the
  // game in its job stops with it. A signal to oneself is taken before kill
  // returns, so this returns once continued (or at once, the stop dropped).
  ::kill(0, SIGTSTP);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &before, nullptr);
  return g_continued != 0;
}

bool TakeContinued() {
  if (g_continued == 0) return false;
  g_continued = 0;
  return true;
}

}  // namespace morv
