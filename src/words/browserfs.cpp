#include "words/browserfs.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morv {
namespace {

bool InMemoryOnly(const std::string& name) { return name.empty() || name[0] == '.'; }

}  // namespace

int BrowserFileSystem::Open(const std::string& path, int flags, mode_t /*mode*/, int& fd) {
  fd = -1;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  const bool exists = files_.count(path) != 0;
  if (writing) {
    if (exists && (flags & O_EXCL) && (flags & O_CREAT)) return LinuxErrorNumber(EEXIST);
    if (!exists && !(flags & O_CREAT)) return LinuxErrorNumber(ENOENT);
    if (!exists || (flags & O_TRUNC)) files_[path].clear();
  } else if (!exists) {
    return LinuxErrorNumber(ENOENT);
  }
  fd = next_fd_++;
  open_[fd] = Handle{path, writing, 0};
  return 0;
}

int BrowserFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  got = 0;
  auto it = open_.find(fd);
  if (it == open_.end()) return LinuxErrorNumber(EBADF);
  auto file = files_.find(it->second.name);
  if (file == files_.end()) return 0;  // removed while open: nothing more to read
  const std::string& data = file->second;
  const std::size_t from = std::min(data.size(), it->second.pos);
  const std::size_t n = std::min(max, data.size() - from);
  if (n != 0) std::memcpy(buf, data.data() + from, n);
  it->second.pos = from + n;
  got = n;
  return 0;
}

int BrowserFileSystem::Write(int fd, const char* buf, std::size_t len) {
  auto it = open_.find(fd);
  if (it == open_.end() || !it->second.writing) return LinuxErrorNumber(EBADF);
  files_[it->second.name].append(buf, len);
  return 0;
}

int BrowserFileSystem::Flush(int fd) { return open_.count(fd) != 0 ? 0 : LinuxErrorNumber(EBADF); }
int BrowserFileSystem::Sync(int fd) { return open_.count(fd) != 0 ? 0 : LinuxErrorNumber(EBADF); }

int BrowserFileSystem::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return LinuxErrorNumber(ENOENT);
  files_[to] = it->second;
  files_.erase(from);
  Keep(to);
  Forget(from);
  return 0;
}

int BrowserFileSystem::Close(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return LinuxErrorNumber(EBADF);
  const Handle h = it->second;
  open_.erase(it);
  if (h.writing) Keep(h.name);
  return 0;
}

int BrowserFileSystem::Unlink(const std::string& path) {
  if (files_.erase(path) == 0) return LinuxErrorNumber(ENOENT);
  Forget(path);
  return 0;
}

int BrowserFileSystem::List(std::vector<std::string>& names) {
  names.clear();
  for (const auto& [name, bytes] : files_) names.push_back(name);
  return 0;
}

void BrowserFileSystem::Keep(const std::string& name) {
  if (!storing_ || InMemoryOnly(name)) return;
  auto it = files_.find(name);
  if (it == files_.end()) return;
  if (const int err = store_.Put(name, it->second); err != 0) {
    storing_ = false;
    if (on_store_failure) on_store_failure(err);
  }
}

void BrowserFileSystem::Forget(const std::string& name) {
  if (!storing_ || InMemoryOnly(name)) return;
  store_.Remove(name);
}

}  // namespace morv
