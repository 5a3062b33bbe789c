// A stop and a continue (Ctrl-Z in the shell, SIGSTOP then SIGCONT) while the
// terminal console has the terminal: the flag that tells it to take the
// terminal back and draw the screen again.
#pragma once

namespace morv {

// Notes every SIGCONT from now on. Once the program exits, SIGCONT gets back
// what it did before.
void WatchForContinue();

// True once after the process was continued from a stop: the terminal has
// been the shell's since, in its modes and with its screen.
bool TakeContinued();

}  // namespace morv
