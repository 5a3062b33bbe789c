// morv: the program's entry.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/errors.h"
#include "console/fdwrite.h"
#include "console/backends/plain.h"
#include "console/signals.h"
#ifndef __EMSCRIPTEN__
#include "console/backends/crash.h"
#include "console/backends/terminal.h"
#endif
#include "console/transcript.h"
#include "main/command_line.h"
#include "main/guards.h"
#include "main/modes.h"
#include "main/options.h"
#include "main/records.h"
#include "record/cast.h"
#include "record/compress.h"
#include "words/catalog.h"
#include "words/files.h"
#include "words/host.h"
#include "words/wordfiles.h"

namespace {

using namespace morv;

// Nothing more can be said when standard output or error is gone.
void ToFd(int fd, std::string_view text) { (void)WriteAll(fd, text); }

// The one way a failure outside the game reaches the user: a line on standard
// error, and the status.
int Fail(int status, std::string_view message) {
  ToFd(2, message);
  return status;
}

// The exit status of a game refused because another one runs in its directory.
constexpr int kDirectoryInUse = 75;
// --record or --replay without the compression library (EX_UNAVAILABLE).
constexpr int kNoCompression = 69;

// Makes the directory and its missing parents. Returns 0 or an error number;
// `made` tells whether the directory itself was new.
int MakeDirectories(const std::string& path, bool& made) {
  made = false;
  for (std::size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    const std::string part = path.substr(0, end);
    if (::mkdir(part.c_str(), 0777) == 0) {
      made = path.find_first_not_of('/', end) == std::string::npos;
    } else if (errno != EEXIST) {
      return errno;
    }
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Whether --init has a word file to write here (it keeps every one there is).
bool InitWouldWrite() {
  for (const WordFile& f : kEditableWordFiles) {
    struct stat st {};
    if (::lstat(f.name.data(), &st) != 0) return true;
  }
  return false;
}

// Takes the word-file directory's locks: 0, or the status of a run refused
// because another game holds them (with its line on standard error).
int RefusedByLock(WordDirectoryLock& lock) {
  const DirectoryLock taken = lock.Take();
  if (taken == DirectoryLock::Taken || taken == DirectoryLock::Unavailable) return 0;
  // Only a refusal names the directory (its real path costs the system calls of a search).
  const std::string real = CurrentDirectory();
  const std::string here = Printable(real);
  const std::string file = Printable((real == "/" ? "" : real) + "/" + kLockFileName);
  switch (taken) {
    case DirectoryLock::Taken:
    case DirectoryLock::Unavailable:
      return 0;
    case DirectoryLock::HeldByAnother:
      return Fail(kDirectoryInUse, "morv: another game is running in " + here +
                                       " and holds its word files; try again when it has ended\n");
    case DirectoryLock::HeldElsewhere:
      return Fail(kDirectoryInUse, "morv: another game is running in " + here + " on the host " +
                                       Printable(lock.holder_host()) + " and holds its word files (lock file " + file +
                                       "); try again when it has ended\n");
    case DirectoryLock::Unreadable:
      return Fail(kDirectoryInUse, "morv: another game is running in " + here +
                                       " and holds its word files, or the lock file " + file +
                                       " was left by a game that could not finish it; remove that file "
                                       "if no game runs there\n");
  }
  return 0;
}

// What a step ends the run with, or nothing when the run goes on.
using Ending = std::optional<int>;

void ToStdout(std::string_view text) { ToFd(1, text); }
void ToStderr(std::string_view text) { ToFd(2, text); }

// -C DIR or MORV_DIR: for --init made on the spot, parents and all; entered.
Ending EnterWordDirectory(const Options& opt, const std::optional<std::string>& dir) {
  if (!dir) return std::nullopt;
  const std::string from = opt.dir ? "" : " (from MORV_DIR)";
  if (opt.mode == Options::Mode::Init) {
    bool made = false;
    if (const int err = MakeDirectories(*dir, made)) {
      return Fail(64, "morv: cannot create directory '" + Printable(*dir) + "'" + from + ": " + ErrorText(err) + "\n");
    }
    if (made) ToStdout("created directory " + Printable(*dir) + "\n");
  }
  if (::chdir(dir->c_str()) != 0) {
    return Fail(64, "morv: cannot enter directory '" + Printable(*dir) + "'" + from + ": " + ErrorText(errno) + "\n");
  }
  return std::nullopt;
}

// One game at a time in a directory: two would each save over what the other
// learned. --init takes the lock only when it has a file to write.
Ending TakeTheLock(const Options& opt, WordDirectoryLock& lock) {
  if (opt.mode == Options::Mode::Init && !InitWouldWrite()) return std::nullopt;
  if (const int refused = RefusedByLock(lock)) return refused;
  return std::nullopt;
}

// A transcript must not be written over one of the game's own files.
Ending RefuseTranscriptOverAWordFile(const Options& opt) {
  if (opt.mode != Options::Mode::Play || !opt.transcript) return std::nullopt;
  if (auto own = WordFileNamedBy(*opt.transcript)) {
    return Fail(64, "morv: the transcript '" + Printable(*opt.transcript) + "' would be written into the word file '" +
                        *own + "'; choose another file\n");
  }
  return std::nullopt;
}

// Nor a record, nor a terminal recording.
Ending RefuseRecordOverAWordFile(const Options& opt) {
  if (opt.mode != Options::Mode::Play) return std::nullopt;
  for (const auto& [what, file] : {std::pair{"record", &opt.record}, std::pair{"terminal recording", &opt.cast}}) {
    if (!*file) continue;
    if (auto own = WordFileNamedBy(**file)) {
      return Fail(64, std::string("morv: the ") + what + " '" + Printable(**file) +
                          "' would be written into the word file '" + *own + "'; choose another file\n");
    }
  }
  return std::nullopt;
}

// The terminal recording's file, opened (and emptied) before anything is shown.
struct CastFile {
  int fd = -1;
  std::optional<FdSink> sink;
};

Ending OpenCast(const Options& opt, CastFile& file) {
  if (!opt.cast) return std::nullopt;
  file.fd = ::open(opt.cast->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (file.fd < 0) {
    return Fail(64, "morv: cannot open the terminal recording '" + Printable(*opt.cast) + "': " + ErrorText(errno) +
                        "\n");
  }
  file.sink.emplace(file.fd);
  return std::nullopt;
}

// --reset: asked on the terminal, the answer read from standard input.
int ResetHere(FileSystem& fs, const Options& opt, const std::optional<std::string>& dir) {
  ResetConfirmation confirm;
  confirm.yes = opt.yes;
  confirm.terminal = ::isatty(0) != 0;
  confirm.read_answer = []() -> std::optional<std::string> {
    std::string line;
    char c = 0;
    for (;;) {
      const ssize_t n = ::read(0, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      if (c == '\n') break;
      if (line.size() < 256) line.push_back(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  std::string where = dir ? *dir : ".";
  if (char* cwd = ::getcwd(nullptr, 0)) {
    where = cwd;
    std::free(cwd);  // NOLINT(cppcoreguidelines-no-malloc): getcwd's own buffer
  }
  return ResetMemory(fs, Printable(where), confirm, ToStdout, ToStderr);
}

// The transcript's file, opened before anything is shown, so that a file that
// cannot be written is refused like any other bad argument.
struct TranscriptFile {
  int fd = -1;
  std::optional<FdSink> sink;
};

Ending OpenTranscript(const Options& opt, TranscriptFile& file) {
  if (!opt.transcript) return std::nullopt;
  file.fd = ::open(opt.transcript->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (file.fd < 0) {
    return Fail(64, "morv: cannot open transcript '" + Printable(*opt.transcript) + "': " + ErrorText(errno) + "\n");
  }
  file.sink.emplace(file.fd);
  return std::nullopt;
}

// The record's file, opened (and emptied) before anything is shown; written
// once the game has ended.
Ending OpenRecord(const Options& opt, int& fd) {
  if (!opt.record) return std::nullopt;
  if (const std::string missing = CompressionMissing(); !missing.empty()) {
    return Fail(kNoCompression, "morv: cannot make the record '" + Printable(*opt.record) + "': " + missing + "\n");
  }
  fd = ::open(opt.record->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Fail(64, "morv: cannot open the record '" + Printable(*opt.record) + "': " + ErrorText(errno) + "\n");
  }
  return std::nullopt;
}

std::unique_ptr<Clock> ChooseClock(const Options& opt) {
  if (opt.clock) return std::make_unique<VirtualClock>(*opt.clock);
  return std::make_unique<RealClock>();
}

// The terminal console when both ends are a terminal it can drive and --plain
// was not asked for; else the plain one.
std::unique_ptr<Backend> ChooseBackend(const Options& opt, ByteSource& in, ByteSink& out) {
#ifdef __EMSCRIPTEN__
  // Under Node there is no terminal console: the plain one, as for a pipe.
  (void)opt;
  return std::make_unique<PlainBackend>(in, out);
#else
  if (opt.plain || !::isatty(0) || !::isatty(1) || !TerminalBackend::Usable()) {
    // Its bytes are the same in every locale: no locale is loaded.
    auto plain = std::make_unique<PlainBackend>(in, out);
    // A replay's keys come from its record, never from the terminal: every line is echoed.
    if (!opt.replay) plain->FromTerminal(EchoOf(0, 1));
    return plain;
  }
  std::setlocale(LC_CTYPE, "");  // the terminal's character set
  return std::make_unique<TerminalBackend>();
#endif
}

// The game itself, with its transcript and its record when they were asked for.
int Play(const Options& opt, FileSystem& fs) {
  TranscriptFile file;
  if (const Ending refused = OpenTranscript(opt, file)) return *refused;
  int record_fd = -1;
  if (const Ending refused = OpenRecord(opt, record_fd)) {
    if (file.fd >= 0) ::close(file.fd);
    return *refused;
  }
  CastFile cast_file;
  if (const Ending refused = OpenCast(opt, cast_file)) {
    if (file.fd >= 0) ::close(file.fd);
    if (record_fd >= 0) ::close(record_fd);
    return *refused;
  }
  const auto began = std::chrono::steady_clock::now();
  // On the heap, made only for --cast: two screens' worth, 16 KiB, would
  // otherwise deepen the stack of every game by as much.
  std::unique_ptr<CastWriter> cast;
  if (cast_file.sink) {
    cast = std::make_unique<CastWriter>(*cast_file.sink, [began] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    });
  }
  CastWriter* const cast_sink = cast ? &*cast : nullptr;
  // Said once the game has ended, whatever way it ended.
  struct CastClosed {
    CastFile& file;
    std::unique_ptr<CastWriter>& writer;
    ~CastClosed() {
      int err = writer ? writer->error_number() : 0;
      if (file.fd >= 0 && ::close(file.fd) != 0 && err == 0) err = errno;
      if (err != 0) ToStderr("morv: the terminal recording is incomplete: " + ErrorText(err) + "\n");
    }
  } cast_closed{cast_file, cast};
  InstallSignalHandlers();
  const std::unique_ptr<Clock> clock = ChooseClock(opt);
  FdSource in(0);
  FdSink out(1);
  const std::unique_ptr<Backend> console = ChooseBackend(opt, in, out);
  const ClockKind kind = opt.clock ? ClockKind::Virtual : ClockKind::Real;
  auto play = [&](OutputSink* also) {
    if (record_fd < 0) return PlayGame(*console, *clock, fs, ToStderr, {also, cast_sink});
    return PlayRecorded(*console, *clock, kind, fs, record_fd, Printable(*opt.record), ToStderr, {also, cast_sink});
  };
  if (!file.sink) return play(nullptr);

  Transcript transcript(*file.sink);
  const int status = play(&transcript);
  int err = transcript.error_number();
  if (::close(file.fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    ToStderr("morv: the transcript '" + Printable(*opt.transcript) + "' is incomplete: " + ErrorText(err) + "\n");
  }
  return status;
}

// --replay: the record is read before anything is shown, and its game is
// played on word files of its own, in memory; no directory is touched.
int Replay(const Options& opt) {
  if (const std::string missing = CompressionMissing(); !missing.empty()) {
    return Fail(kNoCompression, "morv: cannot replay the record '" + Printable(*opt.replay) + "': " + missing + "\n");
  }
  auto loaded = LoadRecord(*opt.replay);
  if (auto* refused = std::get_if<RecordRefusal>(&loaded)) {
    return Fail(kRecordRefused, "morv: " + refused->message + "\n");
  }
  CastFile cast_file;
  if (const Ending refused = OpenCast(opt, cast_file)) return *refused;
  InstallSignalHandlers();
  FdSource in(0);
  FdSink out(1);
  const std::unique_ptr<Backend> console = ChooseBackend(opt, in, out);
  const int status = PlayReplay(*console, std::get<Record>(loaded), ReplayPace{opt.fast ? 0U : 1U}, ToStderr,
                                cast_file.sink ? &*cast_file.sink : nullptr);
  if (cast_file.fd >= 0 && ::close(cast_file.fd) != 0) {
    ToStderr("morv: the terminal recording is incomplete: " + ErrorText(errno) + "\n");
  }
  return status;
}

// Everything after the command line is understood, step by step.
int Run(const Options& opt) {
  if (opt.mode == Options::Mode::Help) {
    ToStdout(HelpText());
    return 0;
  }
  if (opt.mode == Options::Mode::Version) {
    ToStdout(VersionText());
    return 0;
  }
  if (opt.replay) return Replay(opt);
  const std::optional<std::string> dir = WordDirectory(opt, std::getenv("MORV_DIR"));
  if (const Ending end = EnterWordDirectory(opt, dir)) return *end;
  PosixFileSystem fs;
  WordDirectoryLock lock(fs);  // held to the end of the run
  if (const Ending end = TakeTheLock(opt, lock)) return *end;
  if (opt.mode == Options::Mode::Init) return InitWordFiles(fs, ToStdout, ToStderr);
  if (const Ending end = RefuseTranscriptOverAWordFile(opt)) return *end;
  if (const Ending end = RefuseRecordOverAWordFile(opt)) return *end;
  RemoveStaleTemporaries(fs);
  if (opt.mode == Options::Mode::Reset) return ResetHere(fs, opt, dir);
  return Play(opt, fs);
}

}  // namespace

namespace {

// An allocation that fails ends the run on the spot: unwinding could need
// memory of its own (an exception is allocated too), and a half-made state
// could not be saved soundly anyway.
[[noreturn]] void OnLackOfMemory() {
#ifdef __EMSCRIPTEN__
  ToFd(2, kOutOfMemory);
  ::_exit(LinuxErrorNumber(ENOMEM));
#else
  EndForLackOfMemory();
#endif
}

// Before any other constructor of the program, so that from the first
// allocation on a lack of memory is reported as such.
[[gnu::constructor(101)]] void HandleLackOfMemory() { std::set_new_handler(OnLackOfMemory); }

#ifndef __EMSCRIPTEN__
// The deepest the game's stack goes, with room to spare: the terminal library
// reads a terminal's description through buffers on it (about 100 KiB), a
// record is read through 80 KiB of them.
constexpr std::size_t kStackClaim = 256 * 1024;
// What the terminal library allocates when it starts (its screens, about 170
// KiB, and the terminal's description), with room to spare: it cannot report
// a lack of memory, it ends the process with a message of its own.
constexpr std::size_t kTerminalClaim = 512 * 1024;
constexpr std::size_t kPage = 4096;

// Writes a byte in every page of a stack frame kStackClaim deep.
[[gnu::noinline]] void ReachStackDepth() {
  volatile char depth[kStackClaim];
  for (std::size_t at = 0; at < kStackClaim; at += kPage) depth[at] = 0;
  static_cast<void>(depth[0]);  // read back: the writes are the point
}

// Under a limit on the address space (RLIMIT_AS) a stack that cannot grow any
// further ends the process with SIGSEGV, which nobody can report. With such a
// limit the stack the game needs is taken at once, and the room the terminal
// library needs must be left: a limit too low for both is a lack of memory
// like any other, and the stack needs no more later. Without one (the usual
// case) nothing is done.
bool ClaimStack() {
  rlimit as{};
  if (::getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return true;
  rlimit stack{};
  if (::getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY &&
      stack.rlim_cur < 2 * kStackClaim) {
    return true;  // a stack limit of its own: as much as it allows is all there is
  }
  // The address space in use now: the first field of statm, in pages.
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char buf[128] = {};
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return true;
  const unsigned long long used = std::strtoull(buf, nullptr, 10) * static_cast<unsigned long long>(::getpagesize());
  if (used + kStackClaim + kTerminalClaim > as.rlim_cur) return false;
  ReachStackDepth();
  return true;
}
#endif

}  // namespace

int RunCommandLine(int argc, char** argv) {
  std::set_new_handler(OnLackOfMemory);
#ifndef __EMSCRIPTEN__
  if (!ClaimStack()) return Fail(morv::LinuxErrorNumber(ENOMEM), kOutOfMemory);
#endif
  StandInForClosedDescriptors();
  IgnoreWriteSignals();
  TakeHostUmask();
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto parsed = ParseOptions(args);
    if (auto* bad = std::get_if<BadArguments>(&parsed)) return Fail(64, bad->message + "\n");
    return Run(std::get<Options>(parsed));
  } catch (const std::bad_alloc&) {
    return Fail(morv::LinuxErrorNumber(ENOMEM), kOutOfMemory);
  } catch (const IoError& e) {
    // The game reports its own; this is whatever failed around it.
    return Fail(e.error_number > 0 ? e.error_number : 1,
                "morv: Runtime error " + std::to_string(e.error_number) + " at " + e.location + ".\n");
  }
}

// The web build's page has an entry of its own (web_main.cpp); its Node form is this one.
#if !defined(__EMSCRIPTEN__) || defined(MORV_NODE_FORM)
int main(int argc, char** argv) { return RunCommandLine(argc, argv); }
#endif
