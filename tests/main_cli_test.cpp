// The program as its user meets it: --help and --version, the transcript of a
// run (in-process and on the binary, on both consoles), and which console a
// terminal gets. The binary's tests need MORV_BIN and are skipped without it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/clock.h"
#include "console/plain.h"
#include "console/signals.h"
#include "console/transcript.h"
#include "main/modes.h"
#include "main/options.h"
#include "support/harness.h"
#include "support/memfs.h"
#include "words/defaults.h"

extern char** environ;

namespace morv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kNoon = 12U * 3600U * 1000U;
const char* const kIntro = "Oh...way to go...you just fell through the portal of insanity...\n";
const char* const kAskName = "Morv: Hello...tell me...do you have a name...or shall I call you Bob?\n";

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// A directory of its own with the default word files, removed at the end.
class WordDir {
 public:
  WordDir() {
    std::string templ = (fs::temp_directory_path() / "morv-cli-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    for (const DefaultWordFile& f : DefaultWordFiles()) {
      std::string content;
      for (std::string_view row : f.rows) content.append(row).append("\r\n");
      WriteFile(path_ / std::string(f.name), content);
    }
  }
  ~WordDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WordDir(const WordDir&) = delete;
  WordDir& operator=(const WordDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }
  [[nodiscard]] std::string str() const { return path_.string(); }

 private:
  fs::path path_;
};

// Enough lines for any run to meet its end: every one of them ends in END.
std::string EndingInput() {
  std::string in = "bob\n";
  for (int i = 0; i < 60; ++i) in += "the end\n";
  return in;
}

// ------------------------------------------------------------ the binary

const char* MorvBin() {
  const char* bin = std::getenv("MORV_BIN");
  return (bin != nullptr && ::access(bin, X_OK) == 0) ? bin : nullptr;
}

#define REQUIRE_MORV_BIN()                                  \
  do {                                                      \
    if (MorvBin() == nullptr) GTEST_SKIP() << "no MORV_BIN"; \
  } while (0)

// Environment changes for a child: a value, or nullopt to remove the name.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

std::vector<std::string> ChildEnvironment(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool changed = false;
    for (const auto& c : changes) changed = changed || c.first == name;
    if (!changed) env.push_back(entry);
  }
  for (const auto& c : changes) {
    if (c.second) env.push_back(c.first + "=" + *c.second);
  }
  return env;
}

// morv as a child process, fed and drained through pipes or one pseudo-terminal.
class Child {
 public:
  enum class Via { Pipes, Terminal };

  Child(Via via, const std::vector<std::string>& args, const EnvChanges& env = {}) {
    // A child that ends before it has read its input (a bad argument) must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> argv_s{MorvBin()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_s = ChildEnvironment(env);
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (via == Via::Terminal) {
      winsize ws{};
      ws.ws_row = 25;
      ws.ws_col = 80;
      int master = -1;
      pid_ = ::forkpty(&master, nullptr, nullptr, &ws);
      if (pid_ == 0) {
        termios t{};
        if (::tcgetattr(0, &t) == 0) {
          t.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // the line discipline's echo is not the game's
          ::tcsetattr(0, TCSANOW, &t);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
      }
      in_ = master;
      out_ = master;
      return;
    }
    int to_child[2];
    int from_out[2];
    int from_err[2];
    if (::pipe(to_child) != 0 || ::pipe(from_out) != 0 || ::pipe(from_err) != 0) {
      throw std::runtime_error("pipe");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_out[1], 1);
      ::dup2(from_err[1], 2);
      for (int fd : {to_child[0], to_child[1], from_out[0], from_out[1], from_err[0], from_err[1]}) {
        ::close(fd);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_out[1]);
    ::close(from_err[1]);
    in_ = to_child[1];
    out_ = from_out[0];
    err_ = from_err[0];
  }

  ~Child() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    CloseInput();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Send(std::string_view bytes) {
    while (!bytes.empty() && in_ >= 0) {
      const ssize_t n = ::write(in_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  void CloseInput() {
    if (in_ >= 0 && in_ != out_) ::close(in_);
    in_ = -1;
  }
  void Signal(int sig) const { ::kill(pid_, sig); }

  // Drains the output until `done` holds (true) or the time is up (false).
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 30000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
      if (Clock::now() > end) return false;
      Pump(20);
    }
    return true;
  }

  // Waits for the exit, draining the output; the exit status, or -1 on timeout.
  int Wait(int timeout_ms = 30000) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (status_ < 0) {
      Pump(20);
      int st = 0;
      if (out_ < 0 && err_ < 0) {
        if (::waitpid(pid_, &st, 0) == pid_) status_ = Decode(st);
      } else if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = Decode(st);
        while (Pump(0)) {
        }
      }
      if (status_ < 0 && Clock::now() > end) return -1;
    }
    return status_;
  }

  std::string out;
  std::string err;

 private:
  static int Decode(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

  // Reads what is there; false when nothing came.
  bool Pump(int timeout_ms) {
    pollfd fds[2];
    nfds_t n = 0;
    if (out_ >= 0) fds[n++] = pollfd{out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = pollfd{err_, POLLIN, 0};
    if (n == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
      return false;
    }
    if (::poll(fds, n, timeout_ms) <= 0) return false;
    bool got = false;
    for (nfds_t i = 0; i < n; ++i) {
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[4096];
      const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      int& fd = fds[i].fd == out_ ? out_ : err_;
      std::string& to = fds[i].fd == out_ ? out : err;
      if (r > 0) {
        to.append(buf, static_cast<std::size_t>(r));
        got = true;
      } else if (r == 0 || errno != EINTR) {  // EIO: the terminal's other side is gone
        if (fd == in_) in_ = -1;
        ::close(fd);
        fd = -1;
      }
    }
    return got;
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome RunMorv(const std::vector<std::string>& args, const std::string& input = {},
                const EnvChanges& env = {}) {
  Child c(Child::Via::Pipes, args, env);
  c.Send(input);
  c.CloseInput();
  Outcome o;
  o.status = c.Wait();
  o.out = c.out;
  o.err = c.err;
  return o;
}

std::size_t CountLines(const std::string& s) {
  std::size_t n = 0;
  for (char ch : s) n += ch == '\n' ? 1U : 0U;
  return n;
}

// ------------------------------------------------------------ --help, --version

// The version the build declares, from the project's own CMakeLists.txt.
std::string DeclaredVersion() {
  const char* src = std::getenv("MORV_SOURCE");
  // This file lives in tests/ of the source tree.
  const fs::path root = src != nullptr ? fs::path(src) : fs::path(__FILE__).parent_path().parent_path();
  const std::string cmake = ReadFile(root / "CMakeLists.txt");
  std::smatch m;
  if (!std::regex_search(cmake, m, std::regex(R"(project\(morv\s+VERSION\s+([0-9.]+))"))) return {};
  return m[1];
}

TEST(CommandLine, HelpListsEveryOptionTheExitStatusesAndTheManual) {
  REQUIRE_MORV_BIN();
  const Outcome o = RunMorv({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
  const std::string& help = o.out;
  for (const char* option : {"-C DIR", "--plain", "--clock HH:MM:SS.CC", "--transcript FILE", "--init",
                             "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Every status, as a word of the text that follows "exit status".
  const std::size_t at = help.find("exit status");
  ASSERT_NE(at, std::string::npos);
  std::vector<std::string> words;
  std::string word;
  for (char ch : help.substr(at) + " ") {
    if (std::isalnum(static_cast<unsigned char>(ch)) != 0 || ch == '+') {
      word.push_back(ch);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  for (const char* status : {"0", "1", "2", "64", "255", "128+N"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), status), words.end()) << "status " << status;
  }
  EXPECT_NE(help.find("man 6 morv"), std::string::npos);
}

TEST(CommandLine, VersionIsTheOneTheProjectDeclares) {
  REQUIRE_MORV_BIN();
  const std::string version = DeclaredVersion();
  ASSERT_FALSE(version.empty()) << "the top CMakeLists.txt declares no project version";
  // A transcript that could not be opened does not matter to --version.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"-V"}, {"--transcript", "/no/such/dir/t", "--version"}}) {
    const Outcome o = RunMorv(args);
    EXPECT_EQ(o.status, 0) << args[0];
    EXPECT_EQ(o.out, "morv " + version + "\n") << args[0];
    EXPECT_EQ(o.err, "") << args[0];
  }
}

// ------------------------------------------------------------ whole runs in-process

struct RunCase {
  const char* name;
  std::string input;
  const char* missing_file;  // a word file left out, or nullptr
  int signal_at_second_read;  // a signal that arrives while the second line is typed, or 0
  int status;
  std::string tail;           // how the output ends
};

// A source that hands over the first line, then, with the second half typed,
// lets a signal arrive.
class SignalledSource final : public ByteSource {
 public:
  SignalledSource(std::string first, int sig) : first_(std::move(first)), sig_(sig) {}
  std::size_t Read(char* buf, std::size_t max) override {
    if (reads_++ == 0) {
      const std::size_t n = std::min(max, first_.size());
      std::memcpy(buf, first_.data(), n);
      return n;
    }
    SetPendingSignalForTest(sig_);
    buf[0] = 'h';
    return 1;
  }

 private:
  std::string first_;
  int sig_;
  int reads_ = 0;
};

TEST(WholeRunTranscript, EqualsStandardOutputHoweverTheRunEnds) {
  const RunCase cases[] = {
      {"normal end", EndingInput(), nullptr, 0, 0, "duck\n"},
      {"end of input", "bob\n", nullptr, 0, 1, "> "},
      {"missing word file", "bob\n", "bird", 0, 2, "Runtime error 2 at LoadBird (bird).\n"},
      {"interrupt", "bob\n", nullptr, SIGINT, 255, "^C\n"},
      {"termination", "bob\n", nullptr, SIGTERM, 128 + SIGTERM, ""},
  };
  for (const RunCase& c : cases) {
    MemFileSystem files;
    for (const DefaultWordFile& f : DefaultWordFiles()) {
      if (c.missing_file != nullptr && f.name == c.missing_file) continue;
      std::string content;
      for (std::string_view row : f.rows) content.append(row).append("\r\n");
      files.files[std::string(f.name)] = content;
    }
    StringSource text(c.input);
    SignalledSource signalled(c.input, c.signal_at_second_read);
    ByteSource& in = c.signal_at_second_read != 0 ? static_cast<ByteSource&>(signalled) : text;
    StringSink out;
    StringSink record;
    PlainBackend plain(in, out);
    TranscriptBackend recorded(plain, record);
    VirtualClock clock(kNoon);
    std::string errors;
    const int status = PlayGame(recorded, clock, files, [&](std::string_view t) { errors += t; });
    SetPendingSignalForTest(0);

    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(record.data(), out.data()) << c.name;
    ASSERT_GE(out.data().size(), c.tail.size()) << c.name;
    EXPECT_EQ(out.data().substr(out.data().size() - c.tail.size()), c.tail) << c.name;
    if (c.missing_file == nullptr) {
      EXPECT_EQ(out.data().rfind(kIntro, 0), 0U) << c.name;
      EXPECT_NE(out.data().find(std::string(kAskName) + "> bob\n"), std::string::npos) << c.name;
    }
  }
}

// ------------------------------------------------------------ the transcript on the binary

TEST(TranscriptFile, ThatCannotBeOpenedIsABadArgumentAndNothingElseHappens) {
  REQUIRE_MORV_BIN();
  WordDir dir;
  fs::create_directory(dir.path() / "a-directory");
  const std::string memory_before = ReadFile(dir.path() / "memory");
  const std::vector<std::vector<std::string>> cases = {
      {"--transcript", (dir.path() / "no-such-dir" / "t.txt").string()},
      {"--transcript", (dir.path() / "a-directory").string()},
      {"--transcript", "a-directory"},  // relative to -C DIR
      {"--transcript", (dir.path() / "memory" / "t.txt").string()},
      {"--transcript"},
      {"--transcript="},
  };
  for (std::vector<std::string> args : cases) {
    const std::string shown = args.size() > 1 ? args[1] : args[0];
    args.insert(args.begin(), {"-C", dir.str(), "--plain", "--clock", "12:00:00.00"});
    const Outcome o = RunMorv(args, EndingInput());
    EXPECT_EQ(o.status, 64) << shown;
    EXPECT_EQ(o.out, "") << shown;
    EXPECT_EQ(CountLines(o.err), 1U) << shown << ": " << o.err;
    EXPECT_EQ(o.err.back(), '\n') << shown;
    EXPECT_EQ(o.err.rfind("morv: ", 0), 0U) << shown << ": " << o.err;
  }
  // Nothing was played: "memory" is as it was and no dump was written.
  EXPECT_EQ(ReadFile(dir.path() / "memory"), memory_before);
  EXPECT_FALSE(fs::exists(dir.path() / "fecalmatter.dmp"));
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-dir"));

  // --init plays nothing, so it has no transcript to open.
  const Outcome init = RunMorv({"--init", "-C", dir.str(), "--transcript", "no-such-dir/t.txt"});
  EXPECT_EQ(init.status, 0) << init.err;
  EXPECT_EQ(init.err, "");
  EXPECT_EQ(CountLines(init.out), 6U) << init.out;
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-dir"));
}

TEST(TranscriptFile, IsAppendedToAndHoldsExactlyWhatThePlainConsoleShowed) {
  REQUIRE_MORV_BIN();
  WordDir dir;
  const fs::path t = dir.path() / "session.txt";
  WriteFile(t, "an earlier run\n");
  const std::vector<std::string> args{"-C", dir.str(), "--plain", "--clock", "12:00:00.00",
                                      "--transcript", t.string()};
  const Outcome first = RunMorv(args, EndingInput());
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out.substr(first.out.size() - 5), "duck\n");
  EXPECT_EQ(ReadFile(t), "an earlier run\n" + first.out);

  // A relative FILE lives in -C DIR, and is created there when missing.
  const Outcome second = RunMorv({"-C", dir.str(), "--plain", "--clock", "12:00:00.00", "--transcript",
                                  "new.txt"},
                                 "bob\nhello\n");
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "morv: end of input\n");
  EXPECT_EQ(ReadFile(dir.path() / "new.txt"), second.out);
  EXPECT_EQ(ReadFile(t), "an earlier run\n" + first.out);
}

// A transcript that stops taking bytes (a full disk) costs the recording, not the game.
TEST(TranscriptFile, ThatFillsUpIsReportedAtTheEndAndTheRunGoesOn) {
  REQUIRE_MORV_BIN();
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  WordDir dir;
  const std::vector<std::string> args{"-C", dir.str(), "--plain", "--clock", "12:00:00.00"};
  WordDir other;
  const Outcome unrecorded =
      RunMorv({"-C", other.str(), "--plain", "--clock", "12:00:00.00"}, EndingInput());
  std::vector<std::string> full = args;
  full.insert(full.end(), {"--transcript", "/dev/full"});
  const Outcome o = RunMorv(full, EndingInput());
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, unrecorded.out);
  EXPECT_EQ(o.err,
            "morv: the transcript '/dev/full' is incomplete: " + std::string(std::strerror(ENOSPC)) + "\n");
  EXPECT_EQ(ReadFile(dir.path() / "memory"), ReadFile(other.path() / "memory"));  // saved as usual
}

TEST(TranscriptFile, KeepsTheInterruptMarkAndWhatWasShownBeforeASignal) {
  REQUIRE_MORV_BIN();
  struct Case {
    int sig;
    int status;
    std::string tail;
  };
  for (const Case& c : {Case{SIGINT, 255, "> ^C\n"}, Case{SIGTERM, 128 + SIGTERM, "> "},
                        Case{SIGHUP, 128 + SIGHUP, "> "}}) {
    WordDir dir;
    const fs::path t = dir.path() / "t.txt";
    Child child(Child::Via::Pipes,
                {"-C", dir.str(), "--plain", "--clock", "12:00:00.00", "--transcript", t.string()});
    const std::string asked = std::string(kAskName) + "> ";
    ASSERT_TRUE(child.PumpUntil([&] { return child.out.find(asked) != std::string::npos; }));
    child.Signal(c.sig);
    int status = child.Wait(3000);
    if (status < 0) {  // the signal came just before the read began: once more
      child.Signal(c.sig);
      status = child.Wait();
    }
    EXPECT_EQ(status, c.status) << c.sig;
    EXPECT_EQ(child.out.rfind(kIntro, 0), 0U) << c.sig;
    EXPECT_EQ(child.out.substr(child.out.size() - c.tail.size()), c.tail) << c.sig;
    EXPECT_EQ(ReadFile(t), child.out) << c.sig;
    EXPECT_FALSE(fs::exists(dir.path() / "fecalmatter.dmp")) << c.sig;
  }
}

// ------------------------------------------------------------ in a terminal

bool HasEscape(const std::string& s) { return s.find('\x1b') != std::string::npos; }

// The terminal console's run, recorded: the same text as the plain console
// shows for the same typing, then the interrupt's mark.
TEST(TranscriptFile, OfATerminalRunIsThePlainConsolesText) {
  REQUIRE_MORV_BIN();
  WordDir dir;
  const std::vector<std::string> common{"-C", dir.str(), "--clock", "12:00:00.00"};
  std::vector<std::string> plain_args = common;
  plain_args.emplace_back("--plain");
  const Outcome plain = RunMorv(plain_args, "bob\nhi there\n");
  ASSERT_EQ(plain.status, 1) << plain.err;
  const std::string asked = std::string(kAskName) + "> ";
  const std::size_t first_prompt = plain.out.find(asked);
  ASSERT_NE(first_prompt, std::string::npos);
  const std::string up_to_name = plain.out.substr(0, first_prompt + asked.size());

  const fs::path t = dir.path() / "t.txt";
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--transcript", t.string()});
  Child child(Child::Via::Terminal, args, {{"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"},
                                           {"NO_COLOR", std::nullopt}, {"ESCDELAY", "25"}});
  ASSERT_TRUE(child.PumpUntil([&] { return ReadFile(t) == up_to_name; })) << ReadFile(t);
  child.Send("bob\rhi there\r");
  // The game waits for its third line with all of the plain run's text shown.
  ASSERT_TRUE(child.PumpUntil([&] { return ReadFile(t) == plain.out; })) << ReadFile(t);
  child.Send("\x03");
  EXPECT_EQ(child.Wait(), 255);
  EXPECT_TRUE(HasEscape(child.out)) << "the terminal console drew nothing";
  const std::string recorded = ReadFile(t);
  EXPECT_FALSE(HasEscape(recorded));
  EXPECT_EQ(recorded, plain.out + "^C\n");
}

// --reset asks on a terminal, and only "y" or "yes" replaces "memory".
TEST(Reset, AsksOnATerminalAndReplacesOnlyOnYes) {
  REQUIRE_MORV_BIN();
  struct Case {
    const char* typed;
    int status;
    bool replaced;
  };
  for (const Case& c : {Case{"y\n", 0, true}, Case{"Yes\n", 0, true}, Case{"n\n", 65, false},
                        Case{"\n", 65, false}, Case{"\x04", 65, false}}) {
    WordDir dir;
    const std::string fresh = ReadFile(dir.path() / "memory");
    WriteFile(dir.path() / "memory", "learned\r\n");
    Child child(Child::Via::Terminal, {"--reset", "-C", dir.str()}, {{"MORV_DIR", std::nullopt}});
    ASSERT_TRUE(child.PumpUntil([&] { return child.out.find("[y/N] ") != std::string::npos; })) << child.out;
    child.Send(c.typed);
    EXPECT_EQ(child.Wait(), c.status) << c.typed;
    EXPECT_EQ(ReadFile(dir.path() / "memory"), c.replaced ? fresh : "learned\r\n") << c.typed;
    EXPECT_NE(child.out.find(c.replaced ? "replaced memory" : "not replaced"), std::string::npos)
        << c.typed << ": " << child.out;
  }
}

// TERM=dumb, no TERM at all, or a terminal nobody knows: the plain console,
// even though both ends are a terminal.
TEST(Conventions, ATerminalWithoutTheMeansToDrawGetsThePlainConsole) {
  REQUIRE_MORV_BIN();
  const std::vector<std::optional<std::string>> terms = {"dumb", std::nullopt, "morv-no-such-terminal"};
  for (const auto& term : terms) {
    const std::string label = term ? *term : "(unset)";
    WordDir dir;
    Child child(Child::Via::Terminal, {"-C", dir.str(), "--clock", "12:00:00.00"},
                {{"TERM", term}, {"LC_ALL", "C.UTF-8"}});
    ASSERT_TRUE(child.PumpUntil([&] { return child.out.find("Bob?") != std::string::npos; }))
        << label << ": " << child.out;
    child.Send("bob\n");
    child.Send("\x04");  // the end of input, at the start of a line
    EXPECT_EQ(child.Wait(), 1) << label;
    EXPECT_FALSE(HasEscape(child.out)) << label;
    // The plain console's own echo of the line (the terminal turns "\n" into CR LF).
    EXPECT_NE(child.out.find("> bob\r\n"), std::string::npos) << label << ": " << child.out;
    EXPECT_NE(child.out.find("morv: end of input"), std::string::npos) << label;
  }
}

}  // namespace
}  // namespace morv
