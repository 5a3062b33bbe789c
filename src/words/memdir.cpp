/*
 * Plays the file calls on a map of names to whole byte strings. An open descriptor holds a name
 * and a read position but no bytes, so each read or write looks the name up again and meets
 * whatever stands under it then. Subclasses hear of finished changes through Made and Gone: a
 * written file is announced at Close, a rename or removal at once.
 */
#include "words/memdir.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

namespace morv {

// Numbers count up and are not reused, so a closed descriptor gets EBADF instead of reaching a
// file opened later.
int MemoryDirectory::OpenUnchecked(const std::string& name, bool writing) {
  const int fd = next_fd_++;
  open_[fd] = Handle{name, writing, 0};
  return fd;
}

const std::string* MemoryDirectory::NameOf(int fd) const {
  auto it = open_.find(fd);
  return it == open_.end() ? nullptr : &it->second.name;
}

int MemoryDirectory::Open(const std::string& path, int flags, mode_t /*mode*/, int& fd) {
  fd = -1;
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  const bool exists = files.count(path) != 0;
  if (writing) {
    if (exists && (flags & O_EXCL) && (flags & O_CREAT)) return LinuxErrorNumber(EEXIST);
    if (!exists && !(flags & O_CREAT)) return LinuxErrorNumber(ENOENT);
    // Without O_TRUNC an existing file keeps its bytes, and writes go after them.
    if (!exists || (flags & O_TRUNC)) files[path].clear();
  } else if (!exists) {
    return LinuxErrorNumber(ENOENT);
  }
  fd = OpenUnchecked(path, writing);
  return 0;
}

int MemoryDirectory::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  got = 0;
  auto it = open_.find(fd);
  if (it == open_.end()) return LinuxErrorNumber(EBADF);
  auto file = files.find(it->second.name);
  if (file == files.end()) return 0;  // removed while open: nothing more to read
  const std::string& data = file->second;
  // The file may have shrunk since the last read: with pos 10 and 4 bytes left, from is 4 and n is
  // 0, which reads as the end.
  const std::size_t from = std::min(data.size(), it->second.pos);
  const std::size_t n = std::min(max, data.size() - from);
  if (n != 0) std::memcpy(buf, data.data() + from, n);
  it->second.pos = from + n;
  got = n;
  return 0;
}

int MemoryDirectory::Write(int fd, const char* buf, std::size_t len) {
  auto it = open_.find(fd);
  if (it == open_.end() || !it->second.writing) return LinuxErrorNumber(EBADF);
  files[it->second.name].append(buf, len);
  return 0;
}

int MemoryDirectory::Flush(int fd) { return open_.count(fd) != 0 ? 0 : LinuxErrorNumber(EBADF); }
int MemoryDirectory::Sync(int fd) { return open_.count(fd) != 0 ? 0 : LinuxErrorNumber(EBADF); }

int MemoryDirectory::Rename(const std::string& from, const std::string& to) {
  auto it = files.find(from);
  if (it == files.end()) return LinuxErrorNumber(ENOENT);
  // Moving the bytes onto themselves and then erasing the name would lose the file.
  if (from == to) return 0;
  files[to] = std::move(it->second);
  files.erase(from);
  Made(to);
  Gone(from);
  return 0;
}

int MemoryDirectory::Close(int fd) {
  auto it = open_.find(fd);
  if (it == open_.end()) return LinuxErrorNumber(EBADF);
  // Copied because the erase destroys the handle, and Made still needs its name.
  const Handle h = it->second;
  open_.erase(it);
  if (h.writing) Made(h.name);
  return 0;
}

int MemoryDirectory::Unlink(const std::string& path) {
  if (files.erase(path) == 0) return LinuxErrorNumber(ENOENT);
  Gone(path);
  return 0;
}

int MemoryDirectory::List(std::vector<std::string>& names) {
  names.clear();
  for (const auto& [name, bytes] : files) names.push_back(name);
  return 0;
}

int MemoryDirectory::Stat(const std::string& path, FileStamp& stamp) {
  auto it = files.find(path);
  if (it == files.end()) return LinuxErrorNumber(ENOENT);
  // FNV-1a over the bytes, kept below 2^61: far below the clock's time.
  std::uint64_t h = 14695981039346656037ULL;
  // A plain char may be signed; without the cast, bytes from 0x80 up would flip the high bits too.
  for (const char c : it->second) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  stamp = FileStamp{};
  // Hashed from the name, so files with equal bytes under different names still get different
  // stamps, barring a collision.
  stamp.inode = std::hash<std::string>{}(path);
  stamp.size = it->second.size();
  stamp.modified_ns = stamp.changed_ns = static_cast<std::int64_t>(h >> 3);
  stamp.regular = true;
  return 0;
}

}  // namespace morv
