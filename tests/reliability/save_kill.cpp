// SIGKILL at random moments while "memory" is saved, over and over: the file
// must always be whole, one of the two contents the saver alternates between.
//
//   morv_save_kill [--kills N] [--seed S]   the test (default 200 kills)
//   morv_save_kill --saver DIR FD           saves in DIR for ever; one byte on FD
//                                           once the first save is done
//
// While a saver runs, the test also reads "memory" as often as it can, so a
// reader that looks in the middle of a save must find a whole file as well.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/backends/plain.h"
#include "words/files.h"
#include "words/wordfiles.h"
#include "support/lists.h"

namespace {

using namespace morv;

// Two contents of different sizes and row lengths: any mix of them, any
// prefix of one, any empty file is neither.
std::string RowOf(bool second, int r) {
  if (second) return "beta " + std::to_string(r);
  return "alpha row " + std::to_string(r) + " " + std::string(static_cast<std::size_t>(150 + r), 'a');
}

std::string FileOf(bool second) {
  std::string out;
  for (int r = 1; r <= 40; ++r) morv::AppendRow(out, RowOf(second, r));
  return out;
}

// A device of our own around the real file system, for the real SaveMemory.
struct Saver {
  StringSource in{""};
  StringSink out;
  PlainBackend backend{in, out};
  VirtualClock clock{0};
  Console con{backend, clock};
  PosixFileSystem posix;
  std::unique_ptr<Device> d = std::make_unique<Device>(con, posix);

  void Save(bool second) {
    for (int r = 1; r <= 40; ++r) d->st.memory.Set(r, RowOf(second, r));
    SaveMemory(*d);
  }
};

[[noreturn]] void RunSaver(const char* dir, int fd) {
  if (::chdir(dir) != 0) _exit(3);
  Saver s;
  bool second = true;
  for (long n = 0;; ++n) {
    s.Save(second);
    second = !second;
    if (n == 0) {
      const char b = 'r';
      if (::write(fd, &b, 1) != 1) _exit(4);
      ::close(fd);
    }
  }
}

bool ReadWhole(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

struct Tally {
  int kills = 0;
  int first = 0;       // "memory" held the first content after the kill
  int second = 0;      // ... the second
  int torn = 0;        // neither: the fault this test is here to catch
  int leftovers = 0;   // kills that left a temporary file of the saver behind
  long reads = 0;      // whole reads of "memory" while a saver ran
  int bad_reads = 0;
  int strays = 0;      // names in the directory that have no business there
  int bad_deaths = 0;  // savers that ended otherwise than by our SIGKILL
};

int RunTest(const char* self, int kills, unsigned seed) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/morv-save-kill-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const char* dir_c = ::mkdtemp(buf.data());
  if (dir_c == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = dir_c;
  const std::string memory = dir + "/memory";
  const std::string a = FileOf(false);
  const std::string b = FileOf(true);

  // The first content is there before any saver starts.
  {
    Saver s;
    if (::chdir(dir.c_str()) != 0) return 1;
    s.Save(false);
    if (::chdir("/") != 0) return 1;
  }

  // How long one save takes here, so that the kills spread over a few of them.
  const auto t0 = std::chrono::steady_clock::now();
  {
    Saver s;
    if (::chdir(dir.c_str()) != 0) return 1;
    for (int i = 0; i < 20; ++i) s.Save(i % 2 == 0);
    s.Save(false);
    if (::chdir("/") != 0) return 1;
  }
  const auto per_save = (std::chrono::steady_clock::now() - t0) / 21;
  const auto span = std::max<std::chrono::nanoseconds>(per_save * 4, std::chrono::microseconds(200));

  std::mt19937 gen(seed);
  std::uniform_int_distribution<long long> delay(0, span.count());
  Tally t;
  std::string seen;
  for (int k = 0; k < kills; ++k) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 1;
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::fcntl(fds[1], F_SETFD, 0);
      ::execl(self, self, "--saver", dir.c_str(), fd.c_str(), static_cast<char*>(nullptr));
      _exit(5);
    }
    ::close(fds[1]);
    char ready = 0;
    const ssize_t got = ::read(fds[0], &ready, 1);
    ::close(fds[0]);
    if (got == 1) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(delay(gen));
      // Reads from the side while the saver runs, a few of them each round.
      do {
        if (ReadWhole(memory, seen)) {
          ++t.reads;
          if (seen != a && seen != b) ++t.bad_reads;
        }
      } while (std::chrono::steady_clock::now() < until);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ++t.kills;
    if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) ++t.bad_deaths;

    if (!ReadWhole(memory, seen)) {
      ++t.torn;
    } else if (seen == a) {
      ++t.first;
    } else if (seen == b) {
      ++t.second;
    } else {
      ++t.torn;
      std::fprintf(stderr, "kill %d: memory is torn (%zu bytes)\n", k + 1, seen.size());
    }
    // Whatever the kill interrupted may stay as the saver's own temporary
    // files; nothing else may appear.
    bool left = false;
    for (const std::string& n : Names(dir)) {
      if (n == "memory" || n == "fecalmatter.dmp") continue;
      const std::string suffix = "-" + std::to_string(pid) + ".tmp";
      const bool temp = (n == ".memory" + suffix || n == ".fecalmatter.dmp" + suffix);
      if (temp) {
        left = true;
      } else {
        ++t.strays;
        std::fprintf(stderr, "kill %d: unexpected file %s\n", k + 1, n.c_str());
      }
      ::unlink((dir + "/" + n).c_str());
    }
    if (left) ++t.leftovers;
    if (t.torn > 0) break;
  }

  std::string dump;
  const bool dump_ok = ReadWhole(dir + "/fecalmatter.dmp", dump) &&
                       dump == test::kDumpText;
  ::unlink(memory.c_str());
  ::unlink((dir + "/fecalmatter.dmp").c_str());
  ::rmdir(dir.c_str());

  std::printf(
      "%d kills at random moments within %lld us of saving (one save: %lld us): memory whole every "
      "time: first content %d, second %d, torn %d; %d kills left a temporary file; %ld reads during "
      "saves, %d not whole; stray files %d; savers that died otherwise %d\n",
      t.kills, static_cast<long long>(span.count() / 1000),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(per_save).count()),
      t.first, t.second, t.torn, t.leftovers, t.reads, t.bad_reads, t.strays, t.bad_deaths);
  bool ok = true;
  auto check = [&](bool c, const char* what) {
    if (!c) {
      std::printf("FAIL: %s\n", what);
      ok = false;
    }
  };
  check(t.torn > 0 || t.kills == kills, "every saver was started and killed");  // a tear stops early
  check(t.torn == 0, "memory was never torn");
  check(t.bad_reads == 0, "a reader never saw a torn memory");
  check(t.strays == 0, "nothing but memory, the dump and the saver's temporaries in the directory");
  check(t.bad_deaths == 0, "every saver was still saving when it was killed");
  check(t.torn > 0 || dump_ok, "fecalmatter.dmp is whole");
  // Kills that landed on both contents and inside a save show that the
  // moments really were spread over the saves, not all before or after them.
  if (kills >= 50 && t.torn == 0) {
    check(t.first > 0 && t.second > 0, "kills found both contents");
    check(t.leftovers > 0, "some kills landed in the middle of a save");
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--saver") == 0) RunSaver(argv[2], std::atoi(argv[3]));
  int kills = 200;
  unsigned seed = static_cast<unsigned>(std::random_device{}());
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--kills") == 0) kills = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  std::printf("seed %u\n", seed);
  // /proc/self/exe: the saver is this very program, whatever the current directory.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  return RunTest(self, kills, seed);
}
