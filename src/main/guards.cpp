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

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "words/catalog.h"
#include "console/errors.h"
#include "words/host.h"

namespace morv {
namespace {

#ifdef __EMSCRIPTEN__
// Under Node the host's own answers: the web runtime's links through its
// mounts do not lead where the host's do. what: 0 realpath, 1 readlink.
EM_JS(int, morv_host_path, (const char* path, int what, char* buf, int max), {
  try {
    const fs = require('fs');
    const p = require('path').resolve(FS.cwd(), UTF8ToString(path));
    const out = what === 0 ? fs.realpathSync(p) : fs.readlinkSync(p);
    if (lengthBytesUTF8(out) + 1 > max) return -1;
    stringToUTF8(out, buf, max);
    return lengthBytesUTF8(out);
  } catch (e) {
    return -1;
  }
});
#endif

std::optional<std::string> RealPath(const std::string& path) {
#ifdef __EMSCRIPTEN__
  std::array<char, PATH_MAX> buf{};
  const int n = morv_host_path(path.c_str(), 0, buf.data(), static_cast<int>(buf.size()));
  if (n < 0) return std::nullopt;
  return std::string(buf.data(), static_cast<std::size_t>(n));
#else
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string out(real);
  std::free(real);  // NOLINT(cppcoreguidelines-no-malloc): realpath's own buffer
  return out;
#endif
}

// The target of a symbolic link; nullopt when `path` is none.
std::optional<std::string> LinkTarget(const std::string& path) {
  std::array<char, PATH_MAX> link{};
#ifdef __EMSCRIPTEN__
  const int n = morv_host_path(path.c_str(), 1, link.data(), static_cast<int>(link.size()));
#else
  const ssize_t n = ::readlink(path.c_str(), link.data(), link.size() - 1);
#endif
  if (n < 0) return std::nullopt;
  return std::string(link.data(), static_cast<std::size_t>(n));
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
    const auto target = LinkTarget(full);
    if (!target || target->empty()) return full;  // not there yet: it would be made there
    path = (*target)[0] == '/' ? *target : *real_dir + "/" + *target;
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

namespace {

// The advisory lock on the directory, kept open (never closed: the lock lasts
// as long as the process). Under Node there is no such lock to take.
DirectoryLock LockDirectoryItself() {
#ifdef __EMSCRIPTEN__
  return DirectoryLock::Unavailable;
#else
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DirectoryLock::Unavailable;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return DirectoryLock::Taken;
    if (errno == EINTR) continue;
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? DirectoryLock::HeldByAnother : DirectoryLock::Unavailable;
  }
#endif
}

// What a lock file says: "host NAME", "boot ID", "pid N", "started TICKS",
// a line each.
struct LockHolder {
  std::string host;
  std::string boot;
  long pid = 0;
  std::optional<unsigned long long> started;
};

std::string LockText(const std::string& host) {
  const long pid = OwnProcessNumber();
  std::string text = "host " + host + "\nboot " + BootId() + "\npid " + std::to_string(pid) + "\n";
  if (auto started = ProcessStartTime(pid)) text += "started " + std::to_string(*started) + "\n";
  return text;
}

std::optional<LockHolder> ParseLock(const std::string& text) {
  LockHolder h;
  bool has_host = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return std::nullopt;  // still being written
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    const bool number = !value.empty() && value.size() < 20 && value.find_first_not_of("0123456789") == std::string::npos;
    if (key == "host") {
      h.host = value;
      has_host = true;
    } else if (key == "boot") {
      h.boot = value;
    } else if (key == "pid" && number) {
      h.pid = std::stol(value);
    } else if (key == "started" && number) {
      h.started = std::stoull(value);
    }
  }
  if (!has_host || h.pid <= 0) return std::nullopt;
  return h;
}

// The whole of a small file; nullopt when it cannot be read (ENOENT in `err`
// when it is gone).
std::optional<std::string> ReadSmall(FileSystem& fs, const std::string& name, int& err) {
  int fd = -1;
  err = fs.Open(name, O_RDONLY, 0, fd);
  if (err != 0) return std::nullopt;
  std::string text;
  char buf[512];
  std::size_t got = 0;
  while ((err = fs.Read(fd, buf, sizeof buf, got)) == 0 && got > 0 && text.size() < 4096) text.append(buf, got);
  fs.Close(fd);
  if (err != 0) return std::nullopt;
  return text;
}

// Whether the holder of a lock file of this host has ended.
bool Stale(const LockHolder& h) {
  const std::string boot = BootId();
  if (!h.boot.empty() && !boot.empty() && h.boot != boot) return true;  // the host has started again since
  if (!ProcessRunning(h.pid)) return true;
  // The number may have been given to a new process since.
  const auto now = ProcessStartTime(h.pid);
  return h.started && now && *h.started != *now;
}

// Whether a file was last written before this boot of the host: no game that
// runs now can be writing it. A lock file is written without waiting for the
// disk, so a crash can leave it empty or cut short; left from before the boot
// it is stale whatever it holds.
bool WrittenBeforeBoot(FileSystem& fs, const std::string& name) {
  FileStamp stamp;
  const auto boot = BootTimeNs();
  return boot && fs.Stat(name, stamp) == 0 && stamp.modified_ns < *boot;
}

}  // namespace

WordDirectoryLock::~WordDirectoryLock() {
  // Nobody takes over the lock of a game that still runs.
  if (!mine_.empty()) fs_.Unlink(kLockFileName);
}

DirectoryLock WordDirectoryLock::Take() {
  const DirectoryLock dir = LockDirectoryItself();
  if (dir == DirectoryLock::HeldByAnother) return dir;
  const DirectoryLock file = TakeFile();
  if (file == DirectoryLock::Unavailable) return dir;
  return file;
}

DirectoryLock WordDirectoryLock::TakeFile() {
  const std::string host = HostName();
  const std::string text = LockText(host);
  // A few rounds: a holder may end, or a stale lock be taken over by another
  // newcomer, between two steps.
  for (int round = 0; round < 8; ++round) {
    int fd = -1;
    int err = fs_.Open(kLockFileName, O_WRONLY | O_CREAT | O_EXCL, 0644, fd);
    if (err == 0) {
      // Not synced: a lock matters only among running games, which see it at
      // once; what a crash leaves of it is stale either way (see WrittenBeforeBoot).
      err = fs_.Write(fd, text.data(), text.size());
      const int cerr = fs_.Close(fd);
      if (err == 0) err = cerr;
      if (err != 0) {
        fs_.Unlink(kLockFileName);
        return DirectoryLock::Unavailable;
      }
      mine_ = text;
      return DirectoryLock::Taken;
    }
    if (err != LinuxErrorNumber(EEXIST)) return DirectoryLock::Unavailable;
    const auto held = ReadSmall(fs_, kLockFileName, err);
    if (!held) {
      if (err == LinuxErrorNumber(ENOENT)) continue;  // its holder has just ended
      return DirectoryLock::Unreadable;
    }
    if (const auto holder = ParseLock(*held)) {
      if (holder->host != host) {
        holder_host_ = holder->host;
        return DirectoryLock::HeldElsewhere;
      }
      if (!Stale(*holder)) return DirectoryLock::HeldByAnother;
    } else if (!WrittenBeforeBoot(fs_, kLockFileName)) {
      return DirectoryLock::Unreadable;  // being written, or not this program's
    }
    // Taken over by moving it aside under a name of this process alone: of
    // two newcomers only one moves it, and one that moved a fresh lock of
    // another newcomer instead puts it back.
    const std::string aside = std::string(kLockFileName) + "-" + std::to_string(OwnProcessNumber());
    if (fs_.Rename(kLockFileName, aside) != 0) continue;
    const auto moved = ReadSmall(fs_, aside, err);
    if (moved == held) {
      fs_.Unlink(aside);
      continue;
    }
    fs_.Rename(aside, kLockFileName);
    return DirectoryLock::HeldByAnother;
  }
  return DirectoryLock::HeldByAnother;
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

namespace {

// The length of the valid UTF-8 sequence at the start of `s` (0 when there is none).
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  std::size_t n = 0;
  unsigned min = 0;
  unsigned cp = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, cp = c & 0x1FU;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, cp = c & 0x0FU;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, cp = c & 0x07U;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0U) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3FU);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (cp >= 0x80 && cp <= 0x9F) return 0;  // a C1 control: escaped byte by byte
  return n;
}

}  // namespace

std::string Printable(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const std::size_t n = (c >= 0x20 && c != 0x7F) ? Utf8Length(name.substr(i)) : 0;
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (n > 0) {
      out.append(name.substr(i, n));
      i += n;
    } else {
      if (c >= 7 && c <= 13) {
        out += '\\';
        out += "abtnvfr"[c - 7];
      } else {
        out += '\\';
        out += static_cast<char>('0' + ((c >> 6) & 7));
        out += static_cast<char>('0' + ((c >> 3) & 7));
        out += static_cast<char>('0' + (c & 7));
      }
      ++i;
    }
  }
  return out;
}

}  // namespace morv
