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

// The signal that arrived last, or 0; never cleared once set.
int PendingSignal();

// Becomes readable once a signal has arrived; -1 before the handlers are installed.
int SignalWakeFd();

// A replay's signal: the game is to find it where it looks, as it found the
// one that arrived in the recorded game.
void NoteSignal(int sig);

// For tests: pretend a signal arrived (0 clears it).
void SetPendingSignalForTest(int sig);

// Throws Interrupted or Terminated when a signal is pending.
void ThrowIfSignalled();

}  // namespace morv
