#include "main/guards.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "words/catalog.h"

namespace morv {
namespace {

std::optional<std::string> RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own buffer
  return out;
}

// Where `path` leads once every link is followed; for a file that does not
// exist yet (or a link to one), its directory resolved and its own name.
std::optional<std::string> Resolve(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    if (auto real = RealPath(path)) return real;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto real_dir = RealPath(dir);
    if (!real_dir || base.empty() || base == "." || base == "..") return std::nullopt;
    const std::string full = (*real_dir == "/" ? "" : *real_dir) + "/" + base;
    std::array<char, PATH_MAX> link{};
    const ssize_t n = ::readlink(full.c_str(), link.data(), link.size() - 1);
    if (n < 0) return full;  // not there yet: it would be made there
    const std::string target(link.data(), static_cast<std::size_t>(n));
    path = target[0] == '/' ? target : *real_dir + "/" + target;
  }
  return std::nullopt;
}

}  // namespace

void StandInForClosedDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is this one, as the lower ones are open by now.
    const int got = ::open("/dev/null", O_RDONLY);  // NOLINT: inherited like any standard descriptor
    if (got >= 0 && got != fd) ::close(got);
  }
}

DirectoryLock LockWordDirectory() {
  // Kept open, never closed: the lock lasts as long as the process.
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryLock::Unavailable;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock::Taken;
    if (errno == EINTR) continue;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? DirectoryLock::HeldByAnother : DirectoryLock::Unavailable;
  }
}

std::optional<std::string> WordFileNamedBy(const std::string& path) {
  const auto here = RealPath(".");
  if (!here) return std::nullopt;
  // A hard link to a word file is that file too.
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  for (const WordFile& f : kWordFiles) {
    struct stat own {};
    const std::string n(f.name);
    if (exists && ::stat(n.c_str(), &own) == 0 && own.st_dev == target.st_dev && own.st_ino == target.st_ino) {
      return n;
    }
  }
  const auto where = Resolve(path);
  if (!where) return std::nullopt;
  const std::size_t slash = where->rfind('/');
  const std::string dir = slash == 0 ? "/" : where->substr(0, slash);
  const std::string base = where->substr(slash + 1);
  if (dir != *here) return std::nullopt;
  for (const WordFile& f : kWordFiles) {
    if (base == f.name) return base;
  }
  return std::nullopt;
}

std::string CurrentDirectory() { return RealPath(".").value_or("."); }

}  // namespace morv
