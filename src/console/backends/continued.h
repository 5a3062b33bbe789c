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

// False when SIGTSTP was ignored when the game started: then nothing may stop
// it for the shell, and Ctrl-Z is no key.
bool StopAllowed();

// Ctrl-Z on the raw terminal, once the terminal is given back: stops the
// game's whole job, as the terminal's own Ctrl-Z would, and returns after the
// shell continued it (`fg`). False, at once, when no shell will: SIGTSTP was
// ignored when the game started (a supervisor's choice, kept), or the kernel
// dropped the stop (a job that no shell with job control started).
bool StopForTheShell();

}  // namespace morv
