/* The start-up yardstick: a minimal C program that reads the word files, as
 * the game does before it shows anything, then prints the game's first line
 * and ends. Measured the same way as the game, it is what starting a process,
 * reading the files and reading its pipe cost by themselves. The files are
 * every regular file of the current directory (a directory that `morv --init`
 * wrote), each opened, read in 4 KiB blocks and closed. */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void) {
  DIR* dir = opendir(".");
  if (dir == NULL) {
    perror(".");
    return 70;
  }
  static char buf[4096];
  struct dirent* e;
  while ((e = readdir(dir)) != NULL) {
    struct stat st;
    if (stat(e->d_name, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const int fd = open(e->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      perror(e->d_name);
      return 70;
    }
    while (read(fd, buf, sizeof buf) > 0) {
    }
    close(fd);
  }
  closedir(dir);
  fputs("Oh...way to go...you just fell through the portal of insanity...\n", stdout);
  return 0;
}
