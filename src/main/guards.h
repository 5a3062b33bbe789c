// What a run checks and takes before it starts: standard descriptors that came
// closed, the word-file directory's lock, a transcript that would write over a
// word file.
#pragma once

#include <optional>
#include <string>

namespace morv {

// Gives each of descriptors 0, 1 and 2 that is closed a stand-in on /dev/null,
// opened for reading only: input then reads as at its end, and output fails as
// it would on the closed descriptor. Called before anything else opens a file,
// so that no file takes a standard descriptor's number.
void StandInForClosedDescriptors();

enum class DirectoryLock { Taken, HeldByAnother, Unavailable };

// Takes the advisory lock on the current directory, which every game holds on
// its word-file directory for the whole run; the kernel gives it up when the
// process ends, however it ends. Unavailable when the directory cannot be
// opened or locked at all (the run then goes on without it).
DirectoryLock LockWordDirectory();

// The word file (or "fecalmatter.dmp") of the current directory that `path`
// names, after following symbolic links, "." and ".."; nullopt for any other
// file.
std::optional<std::string> WordFileNamedBy(const std::string& path);

// The current directory as an absolute path ("." if it cannot be told).
std::string CurrentDirectory();

}  // namespace morv
