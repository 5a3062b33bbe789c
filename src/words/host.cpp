#include "words/host.h"

#include <csignal>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace morv {
namespace {

#ifdef __EMSCRIPTEN__
// Under Node the answers are the Node process's; on a page there is none.
EM_JS(double, morv_host_pid, (), {
  return (typeof process !== 'undefined' && process.pid) ? process.pid : -1;
});
EM_JS(int, morv_host_text, (const char* path, char* buf, int max), {
  try {
    const b = require('fs').readFileSync(UTF8ToString(path));
    const n = Math.min(b.length, max);
    HEAPU8.set(b.subarray(0, n), buf);
    return n;
  } catch (e) {
    return -1;
  }
});
EM_JS(int, morv_host_name, (char* buf, int max), {
  try {
    return stringToUTF8(require('os').hostname(), buf, max);
  } catch (e) {
    return 0;
  }
});
// 1 running, 0 gone.
EM_JS(int, morv_host_signal0, (double pid), {
  try {
    process.kill(pid, 0);
    return 1;
  } catch (e) {
    return e.code === 'ESRCH' ? 0 : 1;
  }
});
// Milliseconds since the epoch at which the host started; -1 when unknown.
EM_JS(double, morv_host_boot_ms, (), {
  try {
    return Date.now() - require('os').uptime() * 1000;
  } catch (e) {
    return -1;
  }
});
EM_JS(int, morv_host_umask, (), {
  return (typeof process !== 'undefined') ? process.umask() : -1;
});
#endif

// The first bytes of a small system file ("" when it cannot be read).
std::string SystemText(const std::string& path) {
  char buf[1024];
#ifdef __EMSCRIPTEN__
  const int n = morv_host_text(path.c_str(), buf, static_cast<int>(sizeof buf));
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  ssize_t n = -1;
  do {
    n = ::read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
#endif
}

std::string FirstLine(std::string text) {
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

// The fields of /proc/PID/stat after the command's name, which may hold spaces
// and parentheses of its own: the state is the first, the start time the 20th.
std::optional<std::string> StatField(long pid, int index) {
  const std::string stat = SystemText("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::size_t at = close + 1;
  for (int field = 0;; ++field) {
    at = stat.find_first_not_of(' ', at);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = stat.find(' ', at);
    if (field == index) return stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) return std::nullopt;
    at = end;
  }
}

}  // namespace

long OwnProcessNumber() {
#ifdef __EMSCRIPTEN__
  const double pid = morv_host_pid();
  if (pid > 0) return static_cast<long>(pid);
#endif
  return static_cast<long>(::getpid());
}

std::string HostName() {
  char buf[256] = {};
#ifdef __EMSCRIPTEN__
  if (morv_host_name(buf, static_cast<int>(sizeof buf)) <= 0) return {};
#else
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
#endif
  return buf;
}

std::string BootId() { return FirstLine(SystemText("/proc/sys/kernel/random/boot_id")); }

std::optional<long long> BootTimeNs() {
#ifdef __EMSCRIPTEN__
  const double ms = morv_host_boot_ms();
  if (ms < 0) return std::nullopt;
  return static_cast<long long>(ms) * 1'000'000;
#else
  // The real clock now, less the time since the boot (suspended time included).
  timespec now{};
  timespec up{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &up) != 0) return std::nullopt;
  const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return ns(now) - ns(up);
#endif
}

std::optional<unsigned long long> ProcessStartTime(long pid) {
  const auto field = StatField(pid, 19);
  if (!field || field->empty() || field->find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  // Digits alone, read without the C library's strtoull: it reads the locale's
  // tables, which nothing else a game does keeps in memory.
  unsigned long long value = 0;
  const char* const end = field->data() + field->size();
  if (std::from_chars(field->data(), end, value).ec != std::errc{}) return ~0ULL;  // as strtoull: the most
  return value;
}

bool ProcessRunning(long pid) {
  if (pid <= 0) return true;
#ifdef __EMSCRIPTEN__
  if (morv_host_signal0(static_cast<double>(pid)) == 0) return false;
#else
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
#endif
  // A zombie has ended; only its parent has not looked yet.
  const auto state = StatField(pid, 0);
  return !(state && (*state == "Z" || *state == "X"));
}

void TakeHostUmask() {
#ifdef __EMSCRIPTEN__
  const int mask = morv_host_umask();
  if (mask >= 0) ::umask(static_cast<mode_t>(mask));
#endif
}

}  // namespace morv
