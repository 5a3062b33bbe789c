// Runs a command and writes its peak resident memory (kB), exit status, the
// bytes it read (rchar of /proc/PID/io, taken before the child is reaped) and
// the processor time it used (user + system, µs) to a file:
// `morv_peak_rss FILE COMMAND [ARG...]`. A child's peak counts what its
// parent held when it forked, so the measuring parent must be small (a Python
// test runner is not). The command's own streams are left alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: morv_peak_rss FILE COMMAND [ARG...]\n");
    return 64;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return 71;
  if (pid == 0) {
    ::execvp(argv[2], argv + 2);
    _exit(127);
  }
  // Ended but not yet reaped: its /proc entry still holds what it read.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return 71;
  }
  long long rchar = -1;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
  if (std::FILE* io = std::fopen(path, "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, io) != nullptr) {
      if (std::strncmp(line, "rchar:", 6) == 0) rchar = std::atoll(line + 6);
    }
    std::fclose(io);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 71;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) return 73;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const long long cpu_us = (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000LL +
                           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  std::fprintf(f, "%ld %d %lld %lld\n", usage.ru_maxrss, code, rchar, cpu_us);
  std::fclose(f);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return code;
}
