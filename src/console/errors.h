// The ways a run stops early. They travel as exceptions to the program's entry,
// which restores the terminal, reports, and returns the exit status.
#pragma once

#include <string>

namespace morv {

// A failed input or output operation: the OS error number and where it happened.
struct IoError {
  int error_number;
  std::string location;
};

// The keyboard's interrupt key (Ctrl-C or SIGINT).
struct Interrupted {};

// No input left when a line was wanted.
struct EndOfInput {};

// SIGTERM or SIGHUP from outside.
struct Terminated {
  int signal_number;
};

}  // namespace morv
