#include "support/memfs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morv {

int MemFileSystem::Open(const std::string& path, int flags, mode_t /*mode*/, int& fd) {
  fd = -1;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (unreadable.count(path)) return LinuxErrorNumber(EACCES);
  if (writing) {
    if (directories.count(path)) return LinuxErrorNumber(EISDIR);
    if (read_only) return LinuxErrorNumber(EACCES);
    const bool exists = files.count(path) != 0;
    if (exists && (flags & O_EXCL) && (flags & O_CREAT)) return LinuxErrorNumber(EEXIST);
    if (!exists && !(flags & O_CREAT)) return LinuxErrorNumber(ENOENT);
    if (!exists || (flags & O_TRUNC)) files[path].clear();
  } else if (!files.count(path) && !directories.count(path)) {
    return LinuxErrorNumber(ENOENT);
  }
  fd = next_fd_++;
  open_[fd] = Handle{path, writing, 0};
  return 0;
}

int MemFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  got = 0;
  auto it = open_.find(fd);
  if (it == open_.end()) return LinuxErrorNumber(EBADF);
  if (directories.count(it->second.name)) return LinuxErrorNumber(EISDIR);
  const std::string& data = files[it->second.name];
  const std::size_t n = std::min(max, data.size() - std::min(data.size(), it->second.pos));
  if (n) std::memcpy(buf, data.data() + it->second.pos, n);
  it->second.pos += n;
  got = n;
  return 0;
}

int MemFileSystem::Write(int fd, const char* buf, std::size_t len) {
  auto it = open_.find(fd);
  if (it == open_.end() || !it->second.writing) return LinuxErrorNumber(EBADF);
  files[it->second.name].append(buf, len);
  return 0;
}

int MemFileSystem::Flush(int fd) { return open_.count(fd) ? 0 : LinuxErrorNumber(EBADF); }
int MemFileSystem::Sync(int fd) { return open_.count(fd) ? 0 : LinuxErrorNumber(EBADF); }

int MemFileSystem::Rename(const std::string& from, const std::string& to) {
  if (read_only) return LinuxErrorNumber(EACCES);
  auto it = files.find(from);
  if (it == files.end()) return LinuxErrorNumber(ENOENT);
  if (directories.count(to)) return LinuxErrorNumber(EISDIR);
  files[to] = it->second;
  files.erase(from);
  return 0;
}

int MemFileSystem::Close(int fd) { return open_.erase(fd) ? 0 : LinuxErrorNumber(EBADF); }

int MemFileSystem::Unlink(const std::string& path) { return files.erase(path) ? 0 : LinuxErrorNumber(ENOENT); }

int MemFileSystem::List(std::vector<std::string>& names) {
  names.clear();
  for (const auto& [name, content] : files) names.push_back(name);
  names.insert(names.end(), directories.begin(), directories.end());
  return 0;
}

void FaultyFileSystem::FailNth(Op op, int n, int err) {
  const auto i = static_cast<std::size_t>(op);
  fail_at_[i] = calls_[i] + n;
  fail_err_[i] = LinuxErrorNumber(err);  // the file layer's numbering
}

bool FaultyFileSystem::Fails(Op op, int& err) {
  const auto i = static_cast<std::size_t>(op);
  ++calls_[i];
  if (fail_at_[i] != 0 && calls_[i] == fail_at_[i]) {
    err = fail_err_[i];
    return true;
  }
  return false;
}

int FaultyFileSystem::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  int err = 0;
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

}  // namespace morv
