/* The I/O floors of a scripted run, so that the game's own work can be
 * measured against input and output alone. Both replay a plan taken from the
 * game itself (floor_plan.cpp), parameterised only by the run's main cycles
 * and its bytes (the input, the output before each line, the files written):
 *
 *   fixed   the habits of the game before it learnt better, kept fixed so
 *           that the yardstick does not shrink with the game: "actions"
 *           opened, read and closed at every main cycle; before each
 *           keyboard line, everything written since the last one in one write;
 *   needed  what such a run needs at the least: one stat of "actions" per main
 *           cycle; output in large writes (64 KiB, and what is pending before
 *           each read of standard input, each file written and the end).
 *
 * Both read the other word files once as the game does (open, 4 KiB reads,
 * close), take standard input in 64 KiB blocks, and write each saved file
 * (create, its size in bytes, close). The bytes written are those of the
 * game's run (OUT). Loading the plan is part of a floor's time: a mapping of
 * OUT and one read of EVENTS. The plan names the files it numbers
 * (floor_plan.cpp says how).
 *
 *     morv_floor fixed|needed OUT EVENTS < input    (in a directory of word files)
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

/* The file names at the head of EVENTS, in their numbers' order. */
enum { kMostFiles = 16 };
static const char* files[kMostFiles];
static size_t file_count;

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

/* The output: OUT, written up to `shown`; the needed floor holds back up to
 * kLargeWrite bytes. */
enum { kLargeWrite = 65536 };
static const char* out;
static size_t out_len, shown;
static size_t known; /* the output offset of the latest line taken */
static int needed;

static void ShowUpTo(size_t offset) {
  if (offset > shown && offset <= out_len) {
    WriteAll(1, out + shown, offset - shown);
    shown = offset;
  }
}

/* Takes one line of standard input; 0 when there is none left. `offset`: the
 * output that must be shown before the game could wait for that line. */
static int TakeLine(size_t offset) {
  if (offset > known) known = offset;
  if (!needed) ShowUpTo(offset);
  for (;;) {
    const char* nl = memchr(in_buf + in_pos, '\n', in_len - in_pos);
    if (nl != NULL) {
      in_pos = (size_t)(nl - in_buf) + 1;
      if (needed && offset - shown >= kLargeWrite) ShowUpTo(offset);
      return 1;
    }
    if (needed) ShowUpTo(offset);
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

static void StatFile(const char* name) {
  struct stat st;
  if (stat(name, &st) != 0) Fail(name);
}

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "fixed") != 0 && strcmp(argv[1], "needed") != 0)) {
    fputs("usage: morv_floor fixed|needed OUT EVENTS < input\n", stderr);
    return 64;
  }
  needed = strcmp(argv[1], "needed") == 0;
  const int out_fd = open(argv[2], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (out_fd < 0 || fstat(out_fd, &st) != 0) Fail(argv[2]);
  out_len = (size_t)st.st_size;
  out = "";
  if (out_len > 0) {
    out = mmap(NULL, out_len, PROT_READ, MAP_PRIVATE | MAP_POPULATE, out_fd, 0);
    if (out == MAP_FAILED) Fail(argv[2]);
  }
  close(out_fd);

  const int ev_fd = open(argv[3], O_RDONLY | O_CLOEXEC);
  if (ev_fd < 0 || fstat(ev_fd, &st) != 0) Fail(argv[3]);
  const size_t ev_size = (size_t)st.st_size / sizeof(uint32_t) * sizeof(uint32_t);
  char* plan = malloc(ev_size + 1);
  if (plan == NULL) Fail("malloc");
  for (size_t got = 0; got < ev_size;) {
    const ssize_t n = read(ev_fd, plan + got, ev_size - got);
    if (n <= 0) Fail(argv[3]);
    got += (size_t)n;
  }
  close(ev_fd);
  plan[ev_size] = '\0';
  size_t at = 0;
  while (at < ev_size && plan[at] != '\0') {
    if (file_count == kMostFiles) Fail("too many files in the plan");
    files[file_count++] = plan + at;
    at += strlen(plan + at) + 1;
  }
  at = (at + 1 + 3) / 4 * 4; /* past the list's own NUL, to the next word */
  if (at > ev_size) Fail("no events in the plan");
  const uint32_t* ev = (const uint32_t*)(plan + at); /* malloc's memory suits any word */
  const size_t ev_count = (ev_size - at) / sizeof(uint32_t);

  /* The plan's own reads of "actions" (when it changed) stand in the fixed
   * floor's read at every cycle. */
  size_t actions = file_count;
  for (size_t f = 0; f < file_count; ++f) {
    if (strcmp(files[f], "actions") == 0) actions = f;
  }
  for (size_t i = 0; i + 1 < ev_count; i += 2) {
    const uint32_t kind = ev[i];
    const uint32_t value = ev[i + 1];
    if (kind == 1) {
      if (value < file_count && (needed || value != actions)) ReadFile(files[value]);
    } else if (kind == 2) {
      if (!TakeLine(value)) break;
    } else if (kind == 3 && i + 3 < ev_count && ev[i + 2] == 4) {
      if (value < file_count) {
        if (needed) ShowUpTo(known);
        WriteFile(files[value], ev[i + 3]);
      }
      i += 2;
    } else if (kind == 5) {
      if (value < file_count) {
        if (needed) {
          StatFile(files[value]);
        } else {
          ReadFile(files[value]);
        }
      }
    }
  }
  ShowUpTo(out_len);
  return 0;
}
