// The thin layer between the word files and the OS, so that tests can make any
// single call fail with a chosen error. Every call returns 0 or an error number,
// numbered as Linux numbers them on every platform (see LinuxErrorNumber).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/errors.h"

namespace morv {

// What tells one version of a file from another: when none of it changed, a
// regular file still holds the bytes it held. Times are nanoseconds since the
// epoch, on the clock of FileSystem::Now.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;  // the inode's change: permissions, owner, links
  bool regular = false;         // a FIFO or a device gives new bytes at every read
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A file's time as a stamp keeps it, from the milliseconds Node gives for it
// (a double: seconds * 1000 + nanoseconds / 1e6): never earlier than the time
// itself, at most a few microseconds later, and the same for the same time.
std::int64_t StampNsOfNodeMs(double ms);

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int Open(const std::string& path, int flags, mode_t mode, int& fd) = 0;
  // Reads up to max bytes; got is 0 at the end of the file.
  virtual int Read(int fd, char* buf, std::size_t max, std::size_t& got) = 0;
  // Writes all of the bytes (or fails).
  virtual int Write(int fd, const char* buf, std::size_t len) = 0;
  // The moment the bytes leave our hands for the OS; a real file has no buffer here.
  virtual int Flush(int fd) = 0;
  virtual int Sync(int fd) = 0;
  // Makes the directory's entries (a rename just done) last through a power
  // cut. A file system that cannot sync a directory (EINVAL) has nothing to do.
  virtual int SyncDirectory() { return 0; }
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Close(int fd) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // The names of the directory's entries, "." and ".." left out, in no set order.
  virtual int List(std::vector<std::string>& names) = 0;
  // The stamp of the file at path (following a symbolic link).
  virtual int Stat(const std::string& path, FileStamp& stamp) = 0;
  // The time now on the clock the stamps' times are kept in.
  virtual std::int64_t Now() = 0;
  // Gives the open file fd the permission bits of the file `like` (and, where
  // the process may, its owner and group; without the group, none of the
  // group's bits), or, when `like` does not exist, the
  // bits of any new file: 0666 less the umask. Files without permissions (in
  // memory) have nothing to give.
  virtual int TakePermissions(const std::string& /*like*/, int /*fd*/) { return 0; }
};

// The real thing: POSIX calls on the current directory. In the web build under
// Node, the same calls are Node's own on the host's files (the web runtime's
// file layer neither syncs nor creates exclusively), with the host's error
// numbers.
class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override;
  int Write(int fd, const char* buf, std::size_t len) override;
  int Flush(int fd) override;
  int Sync(int fd) override;
  int SyncDirectory() override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
  int Unlink(const std::string& path) override;
  int List(std::vector<std::string>& names) override;
  int Stat(const std::string& path, FileStamp& stamp) override;
  std::int64_t Now() override;
  int TakePermissions(const std::string& like, int fd) override;
};

}  // namespace morv
