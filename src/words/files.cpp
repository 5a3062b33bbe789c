#include "words/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "console/fdwrite.h"

namespace morv {

#ifdef __EMSCRIPTEN__
namespace {

struct ErrorPair {
  int platform;
  int linux_number;
};

// Every error a file, a directory or a stream can give, with Linux's number.
constexpr ErrorPair kErrors[] = {
    {EPERM, 1},   {ENOENT, 2},   {ESRCH, 3},   {EINTR, 4},    {EIO, 5},      {ENXIO, 6},
    {E2BIG, 7},   {ENOEXEC, 8},  {EBADF, 9},   {ECHILD, 10},  {EAGAIN, 11},  {ENOMEM, 12},
    {EACCES, 13}, {EFAULT, 14},  {ENOTBLK, 15}, {EBUSY, 16},  {EEXIST, 17},  {EXDEV, 18},
    {ENODEV, 19}, {ENOTDIR, 20}, {EISDIR, 21}, {EINVAL, 22},  {ENFILE, 23},  {EMFILE, 24},
    {ENOTTY, 25}, {ETXTBSY, 26}, {EFBIG, 27},  {ENOSPC, 28},  {ESPIPE, 29},  {EROFS, 30},
    {EMLINK, 31}, {EPIPE, 32},   {EDOM, 33},   {ERANGE, 34},  {EDEADLK, 35}, {ENAMETOOLONG, 36},
    {ENOLCK, 37}, {ENOSYS, 38},  {ENOTEMPTY, 39}, {ELOOP, 40}, {ENOTSUP, 95}, {ETIMEDOUT, 110},
    {EDQUOT, 122}, {ECANCELED, 125},
};

}  // namespace

int LinuxErrorNumber(int platform_errno) {
  for (const ErrorPair& e : kErrors) {
    if (e.platform == platform_errno) return e.linux_number;
  }
  return platform_errno == 0 ? 0 : 5;  // EIO: failed, and nothing more is known
}

int PlatformErrorNumber(int linux_errno) {
  for (const ErrorPair& e : kErrors) {
    if (e.linux_number == linux_errno) return e.platform;
  }
  return linux_errno;
}
#else
int LinuxErrorNumber(int platform_errno) { return platform_errno; }
int PlatformErrorNumber(int linux_errno) { return linux_errno; }
#endif

std::string ErrorText(int linux_errno) { return std::strerror(PlatformErrorNumber(linux_errno)); }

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

int PosixFileSystem::Unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : LinuxErrorNumber(errno);
}

int PosixFileSystem::List(std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(".");
  if (dir == nullptr) return errno;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n(e->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
  }
  const int err = errno;
  ::closedir(dir);
  return err;
}

}  // namespace morv
