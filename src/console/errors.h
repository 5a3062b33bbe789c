// The ways a run stops early. They travel as exceptions to the program's entry,
// which restores the terminal, reports, and returns the exit status.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

namespace morv {

// A platform's errno as Linux numbers it, so that a report reads "Runtime error 2"
// wherever the game runs (the web runtime has numbers of its own: 44 for a
// missing file). The same number on Linux itself.
int LinuxErrorNumber(int platform_errno);
// The way back, for the platform's own error texts.
int PlatformErrorNumber(int linux_errno);
// The text of an error number as Linux numbers it.
std::string ErrorText(int linux_errno);

// What standard error gets when memory runs out; the status is then ENOMEM.
inline constexpr std::string_view kOutOfMemory = "morv: out of memory\n";

// A failed input or output operation: the error number (as Linux numbers it)
// and where it happened.
struct IoError {
  int error_number;
  std::string location;
  // The file was already in its place when this failed (the directory's sync
  // after the rename): the save happened, only its survival is in doubt.
  bool in_place = false;
};

// The keyboard's interrupt key (Ctrl-C or SIGINT).
struct Interrupted {};

// No input left when a line was wanted.
struct EndOfInput {};

// SIGTERM, SIGHUP or SIGXCPU from outside.
struct Terminated {
  int signal_number;
};

// The way out for a signal that arrived (0: none): SIGINT is the interrupt key.
[[noreturn]] inline void ThrowSignal(int sig) {
  if (sig == SIGINT) throw Interrupted{};
  throw Terminated{sig};
}
inline void ThrowForSignal(int sig) {
  if (sig != 0) ThrowSignal(sig);
}

}  // namespace morv
