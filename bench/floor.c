/* The I/O floor of a scripted run: only the input and output that the game must
 * do, and nothing else, so that the game's own work can be measured against it.
 * It replays a plan taken from the game itself (floor_plan.cpp):
 *
 *   - each word file read: open, read, close (4 KiB reads, like the game's);
 *   - each keyboard line: first everything written since the last line goes to
 *     standard output in one write, then one line is taken from standard input
 *     (read in 64 KiB blocks, like the game);
 *   - each word file written: create, write its size in bytes, close;
 *   - at the end, the rest of the output.
 *
 * The bytes written are those of the game's run (OUT). Loading the plan is
 * part of the floor's time: a mapping of OUT and one read of EVENTS.
 *
 *     morv_floor OUT EVENTS < input      (in a directory of word files)
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* The same list and order as floor_plan.cpp. */
static const char* const kFiles[] = {"actions", "verns", "maggot", "bird", "nord", "memory", "fecalmatter.dmp"};

static void Fail(const char* what) {
  perror(what);
  exit(70);
}

static void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    p += w;
    n -= (size_t)w;
  }
}

static char in_buf[65536];
static size_t in_len, in_pos;

/* Takes one line of standard input; 0 when there is none left. */
static int TakeLine(void) {
  for (;;) {
    const char* nl = memchr(in_buf + in_pos, '\n', in_len - in_pos);
    if (nl != NULL) {
      in_pos = (size_t)(nl - in_buf) + 1;
      return 1;
    }
    const ssize_t n = read(0, in_buf, sizeof in_buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("read");
    }
    if (n == 0) return 0;
    in_len = (size_t)n;
    in_pos = 0;
  }
}

static void ReadFile(const char* name) {
  static char buf[4096];
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(name);
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) Fail(name);
    if ((size_t)n < sizeof buf) break; /* a short read of a file: its end */
  }
  if (close(fd) != 0) Fail(name);
}

static void WriteFile(const char* name, uint32_t size) {
  static const char kBytes[4096];
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(name);
  while (size > 0) {
    const uint32_t n = size < sizeof kBytes ? size : (uint32_t)sizeof kBytes;
    WriteAll(fd, kBytes, n);
    size -= n;
  }
  if (close(fd) != 0) Fail(name);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: morv_floor OUT EVENTS < input\n", stderr);
    return 64;
  }
  const int out_fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (out_fd < 0 || fstat(out_fd, &st) != 0) Fail(argv[1]);
  const size_t out_len = (size_t)st.st_size;
  const char* out = "";
  if (out_len > 0) {
    out = mmap(NULL, out_len, PROT_READ, MAP_PRIVATE | MAP_POPULATE, out_fd, 0);
    if (out == MAP_FAILED) Fail(argv[1]);
  }
  close(out_fd);

  const int ev_fd = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (ev_fd < 0 || fstat(ev_fd, &st) != 0) Fail(argv[2]);
  const size_t ev_count = (size_t)st.st_size / sizeof(uint32_t);
  uint32_t* ev = malloc(ev_count * sizeof(uint32_t) + 1);
  if (ev == NULL) Fail("malloc");
  for (size_t got = 0; got < ev_count * sizeof(uint32_t);) {
    const ssize_t n = read(ev_fd, (char*)ev + got, ev_count * sizeof(uint32_t) - got);
    if (n <= 0) Fail(argv[2]);
    got += (size_t)n;
  }
  close(ev_fd);

  size_t shown = 0;
  for (size_t i = 0; i + 1 < ev_count; i += 2) {
    const uint32_t kind = ev[i];
    const uint32_t value = ev[i + 1];
    if (kind == 1) {
      if (value < sizeof kFiles / sizeof kFiles[0]) ReadFile(kFiles[value]);
    } else if (kind == 2) {
      if (value > shown && value <= out_len) {
        WriteAll(1, out + shown, value - shown);
        shown = value;
      }
      if (!TakeLine()) break;
    } else if (kind == 3 && i + 3 < ev_count && ev[i + 2] == 4) {
      if (value < sizeof kFiles / sizeof kFiles[0]) WriteFile(kFiles[value], ev[i + 3]);
      i += 2;
    }
  }
  if (shown < out_len) WriteAll(1, out + shown, out_len - shown);
  return 0;
}
