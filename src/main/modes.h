// What each mode of the command line does once it is understood: play a run,
// --init, --reset. The outside world is handed in, so tests and the fuzzer can
// play whole runs in-process.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/clock.h"
#include "console/errors.h"
#include "console/output.h"
#include "words/files.h"

namespace morv {

using TextOut = std::function<void(std::string_view)>;

// Starts the backend, plays one run and returns its exit status: 0 at the
// normal end, the error number after a run-time error (reported on the
// console; a backend that cannot start is one), 1 at the end of input, 255
// after the interrupt, 128 + N after signal N, ENOMEM when memory runs out.
// Messages meant for standard error go to `errors`. What is written goes to
// `outputs` too (the transcript, say), before the backend's own output. The
// outputs finish and the backend is stopped on every way out.
// Who reads the remedy after a report: the command line's user, or the page's
// player, whose ways out are the page's own (Reset, Import).
enum class Remedies { CommandLine, Page };

int PlayGame(Backend& backend, Clock& clock, FileSystem& fs, const TextOut& errors,
             std::initializer_list<OutputSink*> outputs = {}, Remedies remedies = Remedies::CommandLine);

// Writes each missing word file from the built-in defaults; one line per file
// to `out`. Returns 0, or an error number after a file could not be written.
int InitWordFiles(FileSystem& fs, const TextOut& out, const TextOut& errors);

// The status of a --reset that was not confirmed: nothing was changed.
inline constexpr int kResetNotConfirmed = 65;

// How --reset learns that the player means it: `yes` is --yes on the command
// line; otherwise, when standard input is a terminal, the question is shown and
// `read_answer` gives the line typed (without its line end), or nothing at the
// end of input. "y" or "yes", in any case, confirms.
struct ResetConfirmation {
  bool yes = false;
  bool terminal = false;
  std::function<std::optional<std::string>()> read_answer;
};

// Puts the default "memory" back in place of the one in the current directory
// (`where` names that directory for the messages), whole or not at all, after
// saying what it replaces; the other word files are not touched. Returns 0, an
// error number after a failed write, or kResetNotConfirmed.
int ResetMemory(FileSystem& fs, const std::string& where, const ResetConfirmation& confirm,
                const TextOut& out, const TextOut& errors);

}  // namespace morv
