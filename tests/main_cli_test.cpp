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
#include "console/backends/plain.h"
#include "console/signals.h"
#include "console/transcript.h"
#include "main/modes.h"
#include "main/options.h"
#include "support/child.h"
#include "support/disk.h"
#include "support/harness.h"
#include "support/memfs.h"
#include "support/whole_run.h"
#include "words/defaults.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using test::Child;
using test::Outcome;
using test::ReadFile;
using test::RunMorv;
using test::WordDir;
using test::WriteFile;

constexpr std::uint32_t kNoon = 12U * 3600U * 1000U;
const std::string kIntro(test::kFirstLine);
const std::string kAskName(test::kAskName);

// Enough lines for any run to meet its end: every one of them ends in END.
std::string EndingInput() {
  std::string in = "bob\n";
  for (int i = 0; i < 60; ++i) in += "the end\n";
  return in;
}

// ------------------------------------------------------------ the binary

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
    test::PutDefaultFiles(files, c.missing_file != nullptr ? c.missing_file : "");
    StringSource text(c.input);
    SignalledSource signalled(c.input, c.signal_at_second_read);
    ByteSource& in = c.signal_at_second_read != 0 ? static_cast<ByteSource&>(signalled) : text;
    test::BoundedSink out;
    test::BoundedSink record;
    PlainBackend plain(in, out);
    Transcript transcript(record);
    VirtualClock clock(kNoon);
    std::string errors;
    const int status = test::PlayBounded(plain, clock, files, errors, out, {&transcript});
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
