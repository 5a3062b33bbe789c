#include "words/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "console/fdwrite.h"

namespace morv {

#ifdef __EMSCRIPTEN__
// ---- under Node: Node's own calls on the host's files ----
// Every name is the host's path from the runtime's working directory (its
// mounts keep the host's paths). Errors come back as the host's numbers,
// which on Linux are Linux's.

EM_JS(int, morv_nodefs_open, (const char* path, int access, int create, int exclusive, int truncate,
                              int append, int mode, int* fd), {
  const fs = require('fs');
  const c = fs.constants;
  let flags = [c.O_RDONLY, c.O_WRONLY, c.O_RDWR][access];
  if (create) flags |= c.O_CREAT;
  if (exclusive) flags |= c.O_EXCL;
  if (truncate) flags |= c.O_TRUNC;
  if (append) flags |= c.O_APPEND;
  try {
    HEAP32[fd >> 2] = fs.openSync(require('path').resolve(FS.cwd(), UTF8ToString(path)), flags, mode);
    return 0;
  } catch (e) {
    return require('os').constants.errno[e.code] || 5;
  }
});
EM_JS(int, morv_nodefs_read, (int fd, char* buf, int max, int* got), {
  try {
    HEAP32[got >> 2] = require('fs').readSync(fd, HEAPU8, buf, max, null);
    return 0;
  } catch (e) {
    return require('os').constants.errno[e.code] || 5;
  }
});
EM_JS(int, morv_nodefs_write, (int fd, const char* buf, int len), {
  let done = 0;
  try {
    while (done < len) done += require('fs').writeSync(fd, HEAPU8, buf + done, len - done);
    return 0;
  } catch (e) {
    return require('os').constants.errno[e.code] || 5;
  }
});
// what: 0 sync, 1 close.
EM_JS(int, morv_nodefs_fd_call, (int fd, int what), {
  try {
    const fs = require('fs');
    if (what === 0) fs.fsyncSync(fd); else fs.closeSync(fd);
    return 0;
  } catch (e) {
    return require('os').constants.errno[e.code] || 5;
  }
});
EM_JS(int, morv_nodefs_sync_directory, (), {
  const fs = require('fs');
  let fd;
  try {
    fd = fs.openSync(FS.cwd(), fs.constants.O_RDONLY | fs.constants.O_DIRECTORY);
  } catch (e) {
    return e.code === 'EACCES' ? 0 : (require('os').constants.errno[e.code] || 5);
  }
  try {
    fs.fsyncSync(fd);
    return 0;
  } catch (e) {
    return e.code === 'EINVAL' ? 0 : (require('os').constants.errno[e.code] || 5);
  } finally {
    fs.closeSync(fd);
  }
});
// what: 0 rename from to, 1 unlink from.
EM_JS(int, morv_nodefs_path_call, (const char* from, const char* to, int what), {
  try {
    const fs = require('fs');
    const at = (p) => require('path').resolve(FS.cwd(), UTF8ToString(p));
    if (what === 0) fs.renameSync(at(from), at(to)); else fs.unlinkSync(at(from));
    return 0;
  } catch (e) {
    return require('os').constants.errno[e.code] || 5;
  }
});
// The directory's names, each ended by a NUL byte, kept for morv_nodefs_list_take.
EM_JS(int, morv_nodefs_list, (int* size), {
  try {
    const names = require('fs').readdirSync(FS.cwd(), { encoding: 'buffer' });
    const parts = [];
    for (const n of names) parts.push(n, Buffer.from([0]));
    Module.morvListed = Buffer.concat(parts);
    HEAP32[size >> 2] = Module.morvListed.length;
    return 0;
  } catch (e) {
    return require('os').constants.errno[e.code] || 5;
  }
});
EM_JS(void, morv_nodefs_list_take, (char* buf), {
  HEAPU8.set(Module.morvListed, buf);
  Module.morvListed = null;
});
EM_JS(int, morv_nodefs_take_permissions, (const char* like, int fd, int mask), {
  const fs = require('fs');
  const errno = (e) => require('os').constants.errno[e.code] || 5;
  let old;
  try {
    old = fs.statSync(require('path').resolve(FS.cwd(), UTF8ToString(like)));
  } catch (e) {
    if (e.code !== 'ENOENT') return errno(e);
    try { fs.fchmodSync(fd, 0o666 & ~mask); return 0; } catch (e2) { return errno(e2); }
  }
  let mode = old.mode & 0o777;
  try {
    fs.fchownSync(fd, old.uid, old.gid);
  } catch (e) {
    try {
      fs.fchownSync(fd, -1, old.gid);
    } catch (e2) {
      let now = null;
      try { now = fs.fstatSync(fd); } catch (e3) { /* as if the group were lost */ }
      if (now === null || now.gid !== old.gid) mode &= ~0o070;
    }
  }
  try { fs.fchmodSync(fd, mode); return 0; } catch (e) { return errno(e); }
});

// The stamp of a file, asked for at every main cycle, so that the cycle costs
// Node's stat alone: the modules and the name to ask for are kept, and the
// answer goes through the runtime's own views of the memory (asking a typed
// array for its buffer is a call into V8's C++ at every cycle). Node's own working
// directory follows the program's, so that a relative name is looked up from
// there, in one step as natively, not along the whole path. The five numbers
// (device, inode, size, modified and changed times) come as doubles, times in
// milliseconds, which Node gives without making big integers: returns 0.
// Where the device, inode or size is beyond what a double holds exactly
// (2^53), they come as exact 64-bit integers, times in nanoseconds: returns
// -1. Or the error.
EM_JS(int, morv_nodefs_stat, (const char* path, int length, std::uint64_t* out, int* regular), {
  let h = Module.morvStat;
  if (!h) {
    h = Module.morvStat = { fs: require('fs'), path: require('path'), cwd: null, here: false,
                            name: new Uint8Array(0), target: null };
  }
  // The name compared by its bytes: decoding it would make a string at every call.
  const cwd = FS.cwd();
  const name = h.name;
  let same = cwd === h.cwd && length === name.length;
  for (let i = 0; same && i < length; i++) same = HEAPU8[path + i] === name[i];
  if (!same) {
    if (cwd !== h.cwd) {
      h.here = false;
      try { process.chdir(cwd); h.here = true; } catch (e) { /* then by the whole path */ }
    }
    const text = UTF8ToString(path, length);
    h.target = h.here && !h.path.isAbsolute(text) ? text : h.path.resolve(cwd, text);
    h.name = HEAPU8.slice(path, path + length);
    h.cwd = cwd;
  }
  try {
    let s = h.fs.statSync(h.target);
    // 2^53 - 1, the largest integer a double holds exactly.
    if (s.dev > 9007199254740991 || s.ino > 9007199254740991 || s.size > 9007199254740991) {
      s = h.fs.statSync(h.target, { bigint: true });
      HEAP32[regular >> 2] = s.isFile() ? 1 : 0;
      const exact = new BigUint64Array(HEAPU8.buffer, out, 5);
      exact[0] = s.dev;
      exact[1] = s.ino;
      exact[2] = s.size;
      exact[3] = s.mtimeNs;
      exact[4] = s.ctimeNs;
      return -1;
    }
    HEAP32[regular >> 2] = s.isFile() ? 1 : 0;
    // The runtime's own view of the memory, made again by it when the memory grows.
    const at = out >> 3;
    HEAPF64[at] = s.dev;
    HEAPF64[at + 1] = s.ino;
    HEAPF64[at + 2] = s.size;
    HEAPF64[at + 3] = s.mtimeMs;
    HEAPF64[at + 4] = s.ctimeMs;
    return 0;
  } catch (e) {
    return require('os').constants.errno[e.code] || 5;
  }
});

int PosixFileSystem::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  const int acc = flags & O_ACCMODE;
  const int access = acc == O_WRONLY ? 1 : (acc == O_RDWR ? 2 : 0);
  return morv_nodefs_open(path.c_str(), access, (flags & O_CREAT) != 0, (flags & O_EXCL) != 0,
                          (flags & O_TRUNC) != 0, (flags & O_APPEND) != 0, static_cast<int>(mode), &fd);
}

int PosixFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  int n = 0;
  const int cap = max > (1U << 30) ? (1 << 30) : static_cast<int>(max);
  if (const int err = morv_nodefs_read(fd, buf, cap, &n)) return err;
  got = static_cast<std::size_t>(n);
  return 0;
}

int PosixFileSystem::Write(int fd, const char* buf, std::size_t len) {
  return morv_nodefs_write(fd, buf, static_cast<int>(len));
}

int PosixFileSystem::Flush(int /*fd*/) { return 0; }

int PosixFileSystem::Sync(int fd) { return morv_nodefs_fd_call(fd, 0); }

int PosixFileSystem::SyncDirectory() { return morv_nodefs_sync_directory(); }

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  return morv_nodefs_path_call(from.c_str(), to.c_str(), 0);
}

int PosixFileSystem::Close(int fd) { return morv_nodefs_fd_call(fd, 1); }

int PosixFileSystem::Unlink(const std::string& path) { return morv_nodefs_path_call(path.c_str(), "", 1); }

int PosixFileSystem::List(std::vector<std::string>& names) {
  names.clear();
  int size = 0;
  if (const int err = morv_nodefs_list(&size)) return err;
  std::string all(static_cast<std::size_t>(size), '\0');
  morv_nodefs_list_take(all.data());
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    names.emplace_back(all.substr(at, end - at));
    at = end + 1;
  }
  return 0;
}

int PosixFileSystem::Stat(const std::string& path, FileStamp& stamp) {
  std::uint64_t whole[5] = {};
  int regular = 0;
  const int got = morv_nodefs_stat(path.c_str(), static_cast<int>(path.size()), whole, &regular);
  if (got > 0) return got;
  stamp.regular = regular != 0;
  if (got < 0) {
    stamp.device = whole[0];
    stamp.inode = whole[1];
    stamp.size = whole[2];
    stamp.modified_ns = static_cast<std::int64_t>(whole[3]);
    stamp.changed_ns = static_cast<std::int64_t>(whole[4]);
    return 0;
  }
  const auto value = [&whole](int i) {
    double d = 0;
    std::memcpy(&d, &whole[i], sizeof d);
    return d;
  };
  stamp.device = static_cast<std::uint64_t>(value(0));
  stamp.inode = static_cast<std::uint64_t>(value(1));
  stamp.size = static_cast<std::uint64_t>(value(2));
  stamp.modified_ns = StampNsOfNodeMs(value(3));
  stamp.changed_ns = StampNsOfNodeMs(value(4));
  return 0;
}

int PosixFileSystem::TakePermissions(const std::string& like, int fd) {
  // The program's umask, which the Node form takes from the Node process.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return morv_nodefs_take_permissions(like.c_str(), fd, static_cast<int>(mask));
}

#else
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

int PosixFileSystem::SyncDirectory() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory the player may not read cannot be opened to be synced.
  if (fd < 0) return errno == EACCES ? 0 : LinuxErrorNumber(errno);
  const int err = ::fsync(fd) == 0 || errno == EINVAL ? 0 : LinuxErrorNumber(errno);
  ::close(fd);
  return err;
}

int PosixFileSystem::Rename(const std::string& from, const std::string& to) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // The system call itself: the C library's rename lies apart from every other
  // call a game makes into it, and would keep one more block of its code in
  // memory for this one call.
  return ::syscall(SYS_rename, from.c_str(), to.c_str()) == 0 ? 0 : LinuxErrorNumber(errno);
#else
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : LinuxErrorNumber(errno);
#endif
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
  // Filled by the call (asked at every main cycle: not cleared first).
  struct stat s;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  if (::stat(path.c_str(), &s) != 0) return LinuxErrorNumber(errno);
  // A file may carry a time past 2262, where the nanoseconds leave 64 bits:
  // such times stop at the last one (as under Node).
  auto ns = [](const timespec& t) {
    constexpr std::int64_t kLastSecond = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (t.tv_sec > kLastSecond) return std::numeric_limits<std::int64_t>::max();
    if (t.tv_sec < -kLastSecond) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  stamp.device = static_cast<std::uint64_t>(s.st_dev);
  stamp.inode = static_cast<std::uint64_t>(s.st_ino);
  stamp.size = static_cast<std::uint64_t>(s.st_size);
  stamp.modified_ns = ns(s.st_mtim);
  stamp.changed_ns = ns(s.st_ctim);
  stamp.regular = S_ISREG(s.st_mode);
  return 0;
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
    return ::fchmod(fd, mode) == 0 ? 0 : LinuxErrorNumber(errno);
  }
  if (errno != ENOENT) return LinuxErrorNumber(errno);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return ::fchmod(fd, 0666 & ~mask) == 0 ? 0 : LinuxErrorNumber(errno);
}


#endif  // __EMSCRIPTEN__

std::int64_t StampNsOfNodeMs(double ms) {
  // A double of milliseconds is within 2 us of the nanoseconds it was made
  // from (half a step of the double, then of the product) until the
  // nanoseconds leave 64 bits in 2262: 4 us more and the time is never
  // earlier than the file's, so a file changed just before a read never counts
  // as settled sooner than natively.
  constexpr double kLast = 9223372036854774784.0;  // the last double below 2^63
  const double ns = std::ceil(ms * 1e6) + 4000;
  if (!(ns <= kLast)) return std::numeric_limits<std::int64_t>::max();  // and NaN
  if (ns < -kLast) return -static_cast<std::int64_t>(kLast);
  return static_cast<std::int64_t>(ns);
}

std::int64_t PosixFileSystem::Now() {
  // The clock the kernel stamps files with (under Node too: the same clock).
  timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace morv
