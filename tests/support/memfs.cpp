/*
 * Two file layers for provoking errors: one adds directories, unreadable names and a read-only
 * mode to the in-memory directory, the other counts calls by kind and makes a chosen one fail.
 * Operations return 0 or an error number, and errno values pass through LinuxErrorNumber first, so
 * callers see the file layer's numbering.
 */
#include "support/memfs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morv {

int MemFileSystem::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  fd = -1;
  // The access mode is a field to be masked out, not a single flag; O_RDWR counts as writing too.
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  // The order decides which error wins: unreadable comes before directory, and a directory opened
  // for writing gives EISDIR even when read_only is set.
  if (unreadable.count(path)) return LinuxErrorNumber(EACCES);
  if (directories.count(path)) {
    if (writing) return LinuxErrorNumber(EISDIR);
    // Opening succeeds here; the refusal comes in Read, which finds the name again from this
    // descriptor.
    fd = OpenUnchecked(path, false);
    return 0;
  }
  if (writing && read_only) return LinuxErrorNumber(EACCES);
  return MemoryDirectory::Open(path, flags, mode, fd);
}

int MemFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  const std::string* name = NameOf(fd);
  if (name != nullptr && directories.count(*name)) {
    got = 0;
    return LinuxErrorNumber(EISDIR);
  }
  return MemoryDirectory::Read(fd, buf, max, got);
}

int MemFileSystem::Rename(const std::string& from, const std::string& to) {
  if (read_only) return LinuxErrorNumber(EACCES);
  // Applies only when the source exists; otherwise the base class decides the result.
  if (files.count(from) && directories.count(to)) return LinuxErrorNumber(EISDIR);
  return MemoryDirectory::Rename(from, to);
}

int MemFileSystem::List(std::vector<std::string>& names) {
  const int err = MemoryDirectory::List(names);
  names.insert(names.end(), directories.begin(), directories.end());
  return err;
}

int MemFileSystem::Stat(const std::string& path, FileStamp& stamp) {
  if (directories.count(path)) {
    stamp = FileStamp{};  // there, and no regular file
    return 0;
  }
  return MemoryDirectory::Stat(path, stamp);
}

void FaultyFileSystem::FailNth(Op op, int n, int err) {
  const auto i = static_cast<std::size_t>(op);
  // After 3 calls, n = 2 sets 5, so the fifth call fails, once. A new request for the same kind
  // replaces the earlier one.
  fail_at_[i] = calls_[i] + n;
  fail_err_[i] = LinuxErrorNumber(err);  // the file layer's numbering
}

bool FaultyFileSystem::Fails(Op op, int& err) {
  const auto i = static_cast<std::size_t>(op);
  ++calls_[i];
  // Calls are counted from 1, so 0 can mean that no fault is set.
  if (fail_at_[i] != 0 && calls_[i] == fail_at_[i]) {
    err = fail_err_[i];
    return true;
  }
  return false;
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  int err = 0;
  // A made failure returns before the inner layer is reached, so no file is created or truncated.
  if (Fails(Op::Open, err)) {
    fd = -1;
    return err;
  }
  return inner_.Open(path, flags, mode, fd);
}

int FaultyFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  int err = 0;
  if (Fails(Op::Read, err)) {
    got = 0;
    return err;
  }
  return inner_.Read(fd, buf, max, got);
}

int FaultyFileSystem::Write(int fd, const char* buf, std::size_t len) {
  int err = 0;
  return Fails(Op::Write, err) ? err : inner_.Write(fd, buf, len);
}

int FaultyFileSystem::Flush(int fd) {
  int err = 0;
  return Fails(Op::Flush, err) ? err : inner_.Flush(fd);
}

int FaultyFileSystem::Sync(int fd) {
  int err = 0;
  return Fails(Op::Sync, err) ? err : inner_.Sync(fd);
}

int FaultyFileSystem::SyncDirectory() {
  int err = 0;
  return Fails(Op::SyncDirectory, err) ? err : inner_.SyncDirectory();
}

int FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  int err = 0;
  return Fails(Op::Rename, err) ? err : inner_.Rename(from, to);
}

int FaultyFileSystem::Close(int fd) {
  int err = 0;
  if (Fails(Op::Close, err)) {
    inner_.Close(fd);  // as on Linux: the descriptor is gone even when close fails
    return err;
  }
  return inner_.Close(fd);
}

int FaultyFileSystem::Unlink(const std::string& path) {
  int err = 0;
  return Fails(Op::Unlink, err) ? err : inner_.Unlink(path);
}

int FaultyFileSystem::List(std::vector<std::string>& names) {
  int err = 0;
  if (Fails(Op::List, err)) {
    names.clear();
    return err;
  }
  return inner_.List(names);
}

int FaultyFileSystem::Stat(const std::string& path, FileStamp& stamp) {
  int err = 0;
  return Fails(Op::Stat, err) ? err : inner_.Stat(path, stamp);
}

}  // namespace morv
