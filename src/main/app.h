// Everything a run does after the command line is understood, with the outside
// world handed in, so tests and the fuzzer can play whole runs in-process.
#pragma once

#include <functional>
#include <string_view>

#include "console/backend.h"
#include "console/clock.h"
#include "words/files.h"

namespace morv {

using TextOut = std::function<void(std::string_view)>;

// Plays one run and returns its exit status: 0 at the normal end, the error
// number after a run-time error (reported on the console), 1 at the end of
// input, 255 after the interrupt, 128 + N after signal N. Messages meant for
// standard error go to `errors`. The backend is stopped on every way out.
int PlayGame(Backend& backend, Clock& clock, FileSystem& fs, const TextOut& errors);

// Writes each missing word file from the built-in defaults; one line per file
// to `out`. Returns 0, or an error number after a file could not be written.
int InitWordFiles(FileSystem& fs, const TextOut& out, const TextOut& errors);

}  // namespace morv
