// What a run checks and takes before it starts: standard descriptors that came
// closed, the word-file directory's locks, a transcript that would write over a
// word file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "words/files.h"

namespace morv {

// Gives each of descriptors 0, 1 and 2 that is closed a stand-in on /dev/null,
// opened for reading only: input then reads as at its end, and output fails as
// it would on the closed descriptor. Called before anything else opens a file,
// so that no file takes a standard descriptor's number.
void StandInForClosedDescriptors();

enum class DirectoryLock { Taken, HeldByAnother, HeldElsewhere, Unreadable, Unavailable };

// The lock file of a word-file directory. Not a word file: never read as one,
// never exported.
inline constexpr const char* kLockFileName = ".morv.lock";

// The hold every game (and every --reset, and an --init that writes) takes on
// its word-file directory for the whole run, so that two never save over each
// other. Two locks, as no single one reaches everywhere: the advisory lock on
// the directory, which the kernel gives up however the process ends but which
// does not reach across mounts or into a directory the player may not read,
// and the lock file, made by exclusive creation on the directory's own file
// system, which holds the host, the process number (under Node the Node
// process's) and its start time. A lock file whose holder no longer runs on
// this host is stale and taken over, as is one that no game finished writing
// before the host last started; one from another host never is.
class WordDirectoryLock {
 public:
  explicit WordDirectoryLock(FileSystem& fs) : fs_(fs) {}
  WordDirectoryLock(const WordDirectoryLock&) = delete;
  WordDirectoryLock& operator=(const WordDirectoryLock&) = delete;
  // Removes the lock file this run made.
  ~WordDirectoryLock();

  // Takes both locks on the current directory. Unavailable when neither can
  // be had for a reason other than another game (a read-only directory): the
  // run then goes on without them, as it could save nothing anyway.
  DirectoryLock Take();
  // The host named by another host's lock file.
  const std::string& holder_host() const { return holder_host_; }

 private:
  DirectoryLock TakeFile();
  FileSystem& fs_;
  std::string mine_;  // what this run wrote into the lock file, once it has
  std::string holder_host_;
};

// The word file (or "fecalmatter.dmp") of the current directory that `path`
// names, after following symbolic links, "." and ".."; nullopt for any other
// file.
std::optional<std::string> WordFileNamedBy(const std::string& path);

// The current directory as an absolute path ("." if it cannot be told).
std::string CurrentDirectory();

// A path or name as it may be printed on a terminal: each control character
// (C0, DEL, C1 as a raw byte or in UTF-8) and each byte that is not part of
// valid UTF-8 shown as a backslash escape, as `ls -b` shows it (\n, \033,
// \302\233), a backslash as \\; everything else as it is.
std::string Printable(std::string_view name);

}  // namespace morv
