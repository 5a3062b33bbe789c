#include "console/errors.h"

#include <cerrno>
#include <clocale>
#include <cstring>

namespace morv {

#ifdef __EMSCRIPTEN__
namespace {

struct ErrorPair {
  int platform;
  int linux_number;
  const char* text;  // the native program's English words for it
};

// Every error a file, a directory or a stream can give, with Linux's number
// and the words the native program says for it (the runtime's own differ).
constexpr ErrorPair kErrors[] = {
    {EPERM, 1, "Operation not permitted"},
    {ENOENT, 2, "No such file or directory"},
    {ESRCH, 3, "No such process"},
    {EINTR, 4, "Interrupted system call"},
    {EIO, 5, "Input/output error"},
    {ENXIO, 6, "No such device or address"},
    {E2BIG, 7, "Argument list too long"},
    {ENOEXEC, 8, "Exec format error"},
    {EBADF, 9, "Bad file descriptor"},
    {ECHILD, 10, "No child processes"},
    {EAGAIN, 11, "Resource temporarily unavailable"},
    {ENOMEM, 12, "Cannot allocate memory"},
    {EACCES, 13, "Permission denied"},
    {EFAULT, 14, "Bad address"},
    {ENOTBLK, 15, "Block device required"},
    {EBUSY, 16, "Device or resource busy"},
    {EEXIST, 17, "File exists"},
    {EXDEV, 18, "Invalid cross-device link"},
    {ENODEV, 19, "No such device"},
    {ENOTDIR, 20, "Not a directory"},
    {EISDIR, 21, "Is a directory"},
    {EINVAL, 22, "Invalid argument"},
    {ENFILE, 23, "Too many open files in system"},
    {EMFILE, 24, "Too many open files"},
    {ENOTTY, 25, "Inappropriate ioctl for device"},
    {ETXTBSY, 26, "Text file busy"},
    {EFBIG, 27, "File too large"},
    {ENOSPC, 28, "No space left on device"},
    {ESPIPE, 29, "Illegal seek"},
    {EROFS, 30, "Read-only file system"},
    {EMLINK, 31, "Too many links"},
    {EPIPE, 32, "Broken pipe"},
    {EDOM, 33, "Numerical argument out of domain"},
    {ERANGE, 34, "Numerical result out of range"},
    {EDEADLK, 35, "Resource deadlock avoided"},
    {ENAMETOOLONG, 36, "File name too long"},
    {ENOLCK, 37, "No locks available"},
    {ENOSYS, 38, "Function not implemented"},
    {ENOTEMPTY, 39, "Directory not empty"},
    {ELOOP, 40, "Too many levels of symbolic links"},
    {ENOTSUP, 95, "Operation not supported"},
    {ETIMEDOUT, 110, "Connection timed out"},
    {EDQUOT, 122, "Disk quota exceeded"},
    {ECANCELED, 125, "Operation canceled"},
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

std::string ErrorText(int linux_errno) {
#ifdef __EMSCRIPTEN__
  for (const ErrorPair& e : kErrors) {
    if (e.linux_number == linux_errno) return e.text;
  }
#endif
  // In the user's language: the locale's message and character categories are
  // taken from the environment just then, since nothing else needs them.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  return std::strerror(PlatformErrorNumber(linux_errno));
}

}  // namespace morv
