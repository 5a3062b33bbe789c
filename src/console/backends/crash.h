// The emergency way out, for a crash or a fatal signal while the terminal
// console has the terminal: the terminal's settings and a reset string are
// kept beforehand in plain storage, and a handler that only writes and calls
// tcsetattr puts them back before the signal takes its course (the process
// still ends with the signal's own status).
#pragma once

#include <string_view>

namespace morv {

// Keeps the settings of the terminal on `fd` as they are now, for the crash
// handlers and for PutBackTerminalModes.
void KeepTerminalModes(int fd);
// Puts the kept settings back (the normal way out), once output has drained.
void PutBackTerminalModes();

// Catches every signal whose default ends the process (other than those the
// run turns into its own ways out, see signals.h): it writes `reset` (at most
// 512 bytes kept) to standard output and puts the kept settings back first.
void ArmCrashHandlers(std::string_view reset);
// Gives those signals back what they did before.
void DisarmCrashHandlers();

// Where memory runs out (an allocation that fails, from before the first
// line on): gives the terminal back as a crash would, says "morv: out of
// memory" on standard error and ends the process with ENOMEM, without
// unwinding, which could need memory itself. A save under way is left as a
// temporary that the next run removes; the old file stays whole.
[[noreturn]] void EndForLackOfMemory();

}  // namespace morv
