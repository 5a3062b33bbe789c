// The thin layer between the word files and the OS, so that tests can make any
// single call fail with a chosen error. Every call returns 0 or an error number,
// numbered as Linux numbers them on every platform (see LinuxErrorNumber).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "console/errors.h"

namespace morv {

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
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Close(int fd) = 0;
  virtual int Unlink(const std::string& path) = 0;
  // The names of the directory's entries, "." and ".." left out, in no set order.
  virtual int List(std::vector<std::string>& names) = 0;
  // Gives the open file fd the permission bits of the file `like` (and, where
  // the process may, its owner and group; without the group, none of the
  // group's bits), or, when `like` does not exist, the
  // bits of any new file: 0666 less the umask. Files without permissions (in
  // memory) have nothing to give.
  virtual int TakePermissions(const std::string& /*like*/, int /*fd*/) { return 0; }
};

// The real thing: POSIX calls on the current directory.
class PosixFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override;
  int Write(int fd, const char* buf, std::size_t len) override;
  int Flush(int fd) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
  int Unlink(const std::string& path) override;
  int List(std::vector<std::string>& names) override;
  int TakePermissions(const std::string& like, int fd) override;
};

}  // namespace morv
