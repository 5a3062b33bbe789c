// Signals set a flag and nothing else; the console looks at it wherever it
// writes, waits or reads, and turns it into the matching way out.
#pragma once

#include <csignal>

namespace morv {

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGXCPU (which end the
// run), and ignores SIGPIPE and SIGXFSZ. When the program exits, the handled
// ones get back what they did before.
void InstallSignalHandlers();

// Ignores SIGPIPE and SIGXFSZ, so that such a write fails with its error
// number instead of ending the process; the first thing the program does, as
// --init and --reset write files too.
void IgnoreWriteSignals();

// Set by the handlers, read at every write: process-wide, because a signal
// handler can reach nothing else. Only this file and signals.cpp touch it.
namespace signal_flag {
inline volatile std::sig_atomic_t pending = 0;
// ThrowSignal (console/errors.h), out of the way of the test.
[[noreturn]] void Throw(int sig);
}  // namespace signal_flag

// The signal that arrived last, or 0; never cleared once set.
inline int PendingSignal() { return signal_flag::pending; }

// Becomes readable once a signal has arrived; -1 before the handlers are installed.
int SignalWakeFd();

// A replay's signal: the game is to find it where it looks, as it found the
// one that arrived in the recorded game.
void NoteSignal(int sig);

// For tests: pretend a signal arrived (0 clears it).
void SetPendingSignalForTest(int sig);

// Throws Interrupted or Terminated when a signal is pending.
inline void ThrowIfSignalled() {
  if (const int sig = signal_flag::pending; sig != 0) signal_flag::Throw(sig);
}

}  // namespace morv
