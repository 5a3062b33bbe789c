/* Preloaded into a run (LD_PRELOAD): writes a line for each fsync, fdatasync
 * and rename the process makes (through the C library's rename or its system
 * call, which the game makes directly), with absolute paths, to the file named by
 * MORV_SYNC_LOG, then makes the call. MORV_SYNC_DIR_ERROR=N makes every fsync
 * of a directory fail with error N instead, as some file systems answer. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static void say(const char* line) {
  const char* log = getenv("MORV_SYNC_LOG");
  if (log == NULL) return;
  int saved = errno;
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    size_t n = strlen(line);
    if (write(fd, line, n) != (ssize_t)n) { /* the test sees the line missing */ }
    close(fd);
  }
  errno = saved;
}

static void absolute(const char* path, char* out, size_t max) {
  char cwd[PATH_MAX];
  if (path[0] == '/' || getcwd(cwd, sizeof cwd) == NULL) {
    snprintf(out, max, "%s", path);
  } else {
    snprintf(out, max, "%s/%s", cwd, path);
  }
}

static int synced(const char* call, int fd) {
  char link[64], path[PATH_MAX] = "?", line[PATH_MAX + 128];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n >= 0) path[n] = '\0';
  struct stat st;
  int dir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  snprintf(line, sizeof line, "%s %d %s%s\n", call, (int)getpid(), dir ? "dir " : "", path);
  say(line);
  const char* fail = getenv("MORV_SYNC_DIR_ERROR");
  if (dir && fail != NULL) {
    errno = atoi(fail);
    return -1;
  }
  return 0;
}

int fsync(int fd) {
  if (synced("fsync", fd) != 0) return -1;
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real(fd);
}

int fdatasync(int fd) {
  if (synced("fdatasync", fd) != 0) return -1;
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  return real(fd);
}

static void renamed(const char* from, const char* to) {
  char a[PATH_MAX], b[PATH_MAX], line[2 * PATH_MAX + 64];
  absolute(from, a, sizeof a);
  absolute(to, b, sizeof b);
  snprintf(line, sizeof line, "rename %d %s %s\n", (int)getpid(), a, b);
  say(line);
}

int rename(const char* from, const char* to) {
  renamed(from, to);
  int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  return real(from, to);
}

/* A system call's six arguments are passed on as they came, whatever the call
 * (the C library's own syscall reads six too). */
long syscall(long number, ...) {
  va_list ap;
  va_start(ap, number);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(ap, long);
  va_end(ap);
  if (number == SYS_rename) renamed((const char*)a[0], (const char*)a[1]);
  long (*real)(long, ...) = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
  return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
