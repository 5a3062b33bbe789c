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

std::string ErrorText(int linux_errno) {
  // In the user's language: the locale's message and character categories are
  // taken from the environment just then, since nothing else needs them.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  return std::strerror(PlatformErrorNumber(linux_errno));
}

}  // namespace morv
