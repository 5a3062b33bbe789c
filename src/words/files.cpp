#include "words/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "console/fdwrite.h"

namespace morv {


int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  // EINTR goes back to the caller, which looks at the signal that caused it:
  // opening a FIFO nobody writes to must not outlast Ctrl-C.
  fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  return fd < 0 ? LinuxErrorNumber(errno) : 0;
}

int PosixFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  const ssize_t n = ::read(fd, buf, max);
  if (n < 0) return LinuxErrorNumber(errno);  // EINTR included, as for Open
  got = static_cast<std::size_t>(n);
  return 0;
}

int PosixFileSystem::Write(int fd, const char* buf, std::size_t len) {
  return LinuxErrorNumber(WriteAll(fd, std::string_view(buf, len)));
}

int PosixFileSystem::Flush(int /*fd*/) { return 0; }

int PosixFileSystem::Sync(int fd) { return ::fsync(fd) == 0 ? 0 : LinuxErrorNumber(errno); }

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : LinuxErrorNumber(errno);
}

int PosixFileSystem::Close(int fd) {
  // Linux releases the descriptor even when close reports an error: never retry.
  return ::close(fd) == 0 ? 0 : LinuxErrorNumber(errno);
}

int PosixFileSystem::Unlink(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : LinuxErrorNumber(errno);
}

int PosixFileSystem::List(std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return LinuxErrorNumber(errno);
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n(e->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int err = LinuxErrorNumber(errno);
  ::closedir(dir);
  return err;
}

int PosixFileSystem::Stat(const std::string& path, FileStamp& stamp) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return LinuxErrorNumber(errno);
  auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  stamp.device = static_cast<std::uint64_t>(s.st_dev);
  stamp.inode = static_cast<std::uint64_t>(s.st_ino);
  stamp.size = static_cast<std::uint64_t>(s.st_size);
  stamp.modified_ns = ns(s.st_mtim);
  stamp.changed_ns = ns(s.st_ctim);
  stamp.regular = S_ISREG(s.st_mode);
  return 0;
}

std::int64_t PosixFileSystem::Now() {
  // The clock the kernel stamps files with.
  timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

int PosixFileSystem::TakePermissions(const std::string& like, int fd) {
  struct stat old {};
  if (::stat(like.c_str(), &old) == 0) {
    // Only root may give the file to its old owner; anybody may keep the old
    // group if they are in it. A group that cannot be kept would be the
    // saver's own, whose members could not read the old file: the group's
    // rights go.
    mode_t mode = old.st_mode & 0777;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      struct stat now {};
      if (::fstat(fd, &now) != 0 || now.st_gid != old.st_gid) mode &= ~static_cast<mode_t>(070);
    }
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : errno;
}

}  // namespace morv
