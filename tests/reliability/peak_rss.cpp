// Runs a command and writes its peak resident memory (kB) and exit status to a
// file: `morv_peak_rss FILE COMMAND [ARG...]`. A child's peak counts what its
// parent held when it forked, so the measuring parent must be small (a Python
// test runner is not). The command's own streams are left alone.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 71;
  }
  std::FILE* f = std::fopen(argv[1], "w");
  if (f == nullptr) return 73;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(f, "%ld %d\n", usage.ru_maxrss, code);
  std::fclose(f);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return code;
}
