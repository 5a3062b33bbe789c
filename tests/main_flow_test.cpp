// The program's spine: name dialog, overdose end, the main cycle's pacing, and
// whole runs played in-process on the plain console with the virtual clock.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "cast/cast.h"
#include "console/clock.h"
#include "console/errors.h"
#include "console/backends/plain.h"
#include "console/random.h"
#include "main/flow.h"
#include "main/modes.h"
#include "support/actions.h"
#include "support/draws.h"
#include "support/harness.h"
#include "support/scenes.h"
#include "support/memfs.h"
#include "support/whole_run.h"
#include "support/lists.h"
#include "words/catalog.h"

namespace morv {
namespace {

using test::Rig;

using test::DrawsAt;
using test::kNoon;
using test::PlayRun;
using test::PutNumberedFiles;
using test::RunResult;

// ---------------------------------------------------------------- name dialog

struct NameCase {
  const char* input;
  const char* name;
  const char* transcript;  // what follows Morv's question
};

TEST(NameDialog, AnswersGiveTheName) {
  const std::string ask(test::kAskName);
  const std::string bert = "Bert: Ok...what is your name?\n";
  const std::string king = "Porcupine King: WeLl...oK tHEn...BOB it iS...\n";
  const NameCase cases[] = {
      {"Gus\n", "GUS", "> Gus\n\n"},
      {"yEs\nzed\n", "ZED", "> yEs\n\n"},
      {"no\n", "BOB", "> no\n\n"},
      {"YES\nNo\n", "BOB", "> YES\n\n"},
      {"\n", "", "> \n\n"},
      {"yes \n", "YES ", "> yes \n\n"},
      {"nO!\n", "NO!", "> nO!\n\n"},
  };
  for (const NameCase& c : cases) {
    Rig rig(c.input);
    NameDialog(rig.d());
    std::string expected = ask + c.transcript;
    const std::string in = c.input;
    const bool asked_again = in.rfind("yEs\n", 0) == 0 || in.rfind("YES\n", 0) == 0;
    if (asked_again) expected += bert + "> " + in.substr(4) + "\n";
    if (std::string(c.name) == "BOB") expected += king + "\n";
    EXPECT_EQ(rig.Output(), expected) << c.input;
    EXPECT_EQ(rig.st().user_name.view(), c.name) << c.input;
  }
}

// ---------------------------------------------------------------- overdose end

TEST(OverdoseCheck, TwentyHitsDoNothing) {
  Rig rig("never read\n");
  rig.st().dose_count = 20;
  rig.st().run_state = 5;
  OverdoseCheck(rig.d());
  EXPECT_EQ(rig.Output(), "");
  EXPECT_EQ(rig.st().run_state, 5);
}

TEST(OverdoseCheck, TwentyOneHitsEndTheRun) {
  Rig rig("whatever\n");
  State& s = rig.st();
  s.dose_count = 21;
  s.run_state = 5;
  s.memory.Set(3, "old");
  OverdoseCheck(rig.d());
  const std::string text =
      "Due to excessive overdose...you have died...or at least your personality in this weird "
      "alter-world has kicked the bucket beyond recognition.  You are now forced to end this "
      "program.  You may start over at anytime you desire";
  ASSERT_EQ(text.size(), 223U);
  EXPECT_EQ(rig.Output(), text + "\n<any key to continue>\nwhatever\n");
  EXPECT_EQ(s.run_state, 0);
  EXPECT_EQ(s.input_line.view(), "END");
  // The line END is learned like a typed one: Memory row 3 (its length).
  EXPECT_EQ(s.memory[3], "END");
  EXPECT_EQ(s.dose_count, 21);
  // The wrapped text fills rows of 80, 80 and 63 on the screen.
  EXPECT_EQ(rig.screen().RowText(1).size(), 80U);
  EXPECT_EQ(rig.screen().RowText(3).size(), 63U);
}

// ---------------------------------------------------------------- whole runs

const std::string kIntro = std::string(test::kFirstLine) +
    "You stumble around the the mounds of murky nondescript stuff, pushing\n"
    "forward past the pile of needles left behind by Pete...to the darn pretty\n"
    "Palace of Glomphidious...you venture through the halls...past the guard with\n"
    "various papers stapled to his forehead.\n"
    "\n\n\n"
    "Welcome to MORV communication device V1.618!!\n"
    "please fasten your smoking in the full upright position...\n";
const std::string kAfterCredits =
    "\n\n\n"
    "You have wandered into the realm of Morv, the god of insanity.\n"
    "Morv, Jeb, Ralph the Wonder Llama, Ethel, and whoever the hell\n"
    "else decides to show up are here...\n" +
    std::string(test::kAskName);

// The introduction's output up to the name prompt: its fixed texts around four
// credit lines of our own, which are checked for count only.
void ExpectIntroduction(const std::string& out) {
  ASSERT_EQ(out.rfind(kIntro, 0), 0U) << out;
  const std::size_t after = out.find(kAfterCredits, kIntro.size());
  ASSERT_NE(after, std::string::npos) << out;
  const std::string credits = out.substr(kIntro.size(), after - kIntro.size());
  EXPECT_EQ(std::count(credits.begin(), credits.end(), '\n'), 4) << credits;
}

// Emptying the tables, the introduction's pauses, one second for the name.
constexpr std::uint32_t kFirstCycleAfter = test::kClearTablesMs + test::kIntroductionPausesMs + 1000;

TEST(WholeRun, MissingWordFileStopsBeforeTheIntroduction) {
  MemFileSystem fs;
  PutNumberedFiles(fs);
  fs.files.erase("bird");
  const RunResult r = PlayRun(fs, "bob\n", kNoon);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Runtime error 2 at LoadBird (bird).\n");
  EXPECT_NE(r.err.find("morv --init"), std::string::npos);
}

TEST(WholeRun, MissingMemoryStopsAfterTheNameDialog) {
  MemFileSystem fs;
  PutNumberedFiles(fs);
  fs.files.erase("memory");
  const RunResult r = PlayRun(fs, "bob\n", kNoon);
  EXPECT_EQ(r.status, 2);
  ExpectIntroduction(r.out);
  const std::string tail = "> bob\n\nRuntime error 2 at LoadMemory (memory).\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(fs.files.count("memory"), 0U);
  EXPECT_EQ(fs.files.count("fecalmatter.dmp"), 0U);
}

// The program's plain console keeps no screen model, since it never shows one:
// every byte of a long run, with edited, overlong and odd lines, slash commands
// and acid flashes in it, is the same as with the model the tests look at.
TEST(WholeRun, ThePlainConsoleWritesTheSameBytesWithoutTheScreenModel) {
  const std::vector<std::string> lines = {
      "ed, what is a kitty?",  "stan ate the rock!",       "/list",     "ab\bc\b\bde",
      "\x01\x1b[A\xe9\xb0 odd", std::string(140, 'x'), "morv.",     "/kick nobody",
      "drugs drugs drugs",      "  ",                       "WHY?",      "norman is a fish"};
  std::string input = "bob\n";
  for (int i = 0; i < 3000; ++i) input += lines[static_cast<std::size_t>(i) % lines.size()] + "\n";
  input += "the end\n";
  for (const std::uint32_t start : {kNoon, kNoon + 720, kNoon + 3600000 + 20}) {
    MemFileSystem kept_fs;
    MemFileSystem dropped_fs;
    test::PutDefaultFiles(kept_fs);
    test::PutDefaultFiles(dropped_fs);
    const RunResult kept = PlayRun(kept_fs, input, start, test::ScreenModelKept::Yes);
    const RunResult dropped = PlayRun(dropped_fs, input, start, test::ScreenModelKept::No);
    EXPECT_GT(kept.out.size(), 300000U) << start;  // the whole input was read
    EXPECT_EQ(dropped.status, kept.status) << start;
    EXPECT_TRUE(dropped.out == kept.out) << start;
    EXPECT_EQ(dropped.err, kept.err) << start;
    EXPECT_EQ(dropped_fs.files, kept_fs.files) << start;
  }
}

TEST(WholeRun, EndOfInputSavesNothing) {
  MemFileSystem fs;
  PutNumberedFiles(fs);
  const std::string before = fs.files["memory"];
  const RunResult r = PlayRun(fs, "bob\n", kNoon);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morv: end of input\n");
  EXPECT_EQ(fs.files["memory"], before);
  EXPECT_EQ(fs.files.count("fecalmatter.dmp"), 0U);
}

// Start times worked out by hand whose first main cycle runs Jeb in dispatch
// A and then a dispatch B scene that reads no line, so a line ending in END
// ends the run after one main cycle. The first cycle's Reseed comes
// kFirstCycleAfter (5.91 s) after the start; the seed at h:m:s.cc is
// (s * 256 + cc) * 65536 + h * 256 + m, and the numbers it starts are
// (seed * 134775813 + 1) mod 2^32, divided by 65536. Jeb reseeds in the same
// hundredth as the dispatch, so its Memory row is the first number mod 40
// and its Maggot row (mod 10) is the dispatch's 3.
//
// 12:00:00.02: at 12:00:05.93 the first number is 29953: dispatch A 3 (Jeb),
//   Memory row 33. One line later, at 12:00:06.93, it is 31233: 31233 mod 6 = 3,
//   the portal, closed on its first entry.
constexpr std::uint32_t kJebThenPortal = kNoon + 20;
// 12:00:00.72: at 12:00:06.63 the first number is 363: Jeb, Memory row 3. At
//   12:00:07.63 the numbers are 1643, 21264, 59974, 10888, 20075, 43684, 11974:
//   1643 mod 6 = 5, Ed; 1643 mod 4 = 3 lines; the halves are the numbers mod 6
//   (0 taken as 1): (1, 4), (4, 5), (4, 4).
constexpr std::uint32_t kJebThenEd = kNoon + 720;
constexpr char kEdAfterJeb[] =
    "Ed: MOOFUMARF \n"
    "Ed: SHEEPARRRRRRRRRR <LIKE A PIRATE> \n"
    "Ed: SHEEPARF \n"
    "\n";
// 12:00:00.18: at 12:00:06.09 the first number is 10333: Jeb, Memory row 13.
//   Three lines and the flash's 10 ms later, at 12:00:09.10, it is 47970:
//   47970 mod 6 = 0, Stan, who reseeds in the same hundredth: 47970 mod 19 = 14,
//   so he keeps silent.
constexpr std::uint32_t kJebDoseThenStan = kNoon + 180;
// 13:00:00.02: at 13:00:05.93 the first number is 32133: Jeb, Memory row 13.
constexpr std::uint32_t kJebAtRow13 = kNoon + 3600000 + 20;

TEST(WholeRun, TheEndAtJebEndsTheRunAndSavesWhatWasLearned) {
  struct Case {
    const char* what;
    std::uint32_t start;
    int memory_row;
    std::string after_jeb;  // what dispatch B shows
  };
  const Case cases[] = {
      {"then the closed portal", kJebThenPortal, 33, ""},
      {"then Ed", kJebThenEd, 3, kEdAfterJeb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemFileSystem fs;
    PutNumberedFiles(fs);
    const RunResult r = PlayRun(fs, "bob\nthe end\n", c.start);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ExpectIntroduction(r.out);

    const std::string expected_tail = "> bob\n\nJEB: line " + std::to_string(c.memory_row) + " MAGGOT3\n" +
                                      ">the end\n" + c.after_jeb + "duck\n";
    ASSERT_GE(r.out.size(), expected_tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - expected_tail.size()), expected_tail);

    // "the end" is 7 long: Memory row 7 keeps it, rows 1..21 otherwise took its
    // last word END, which the save writes as "banana"; rows 22..40 are the file's.
    std::vector<std::string> rows;
    for (int i = 1; i <= 40; ++i) {
      if (i == 7) {
        rows.emplace_back("the end");
      } else if (i <= 21) {
        rows.emplace_back("banana");
      } else {
        rows.push_back("line " + std::to_string(i));
      }
    }
    EXPECT_EQ(fs.files["memory"], test::CrLf(rows));
    EXPECT_EQ(fs.files["fecalmatter.dmp"], test::kDumpText);
  }
}

TEST(WholeRun, TheNextRunQuotesWhatTheLastOneSaved) {
  // Jeb's row and the dispatch's draw come from the same first number, so Jeb
  // (dispatch 3) only ever quotes rows 3, 13, 23 and 33: teach row 13.
  const std::string line = "we are at END";
  ASSERT_EQ(line.size(), 13U);
  MemFileSystem fs;
  PutNumberedFiles(fs);
  ASSERT_EQ(PlayRun(fs, "bob\n" + line + "\n", kJebThenPortal).status, 0);

  const RunResult r = PlayRun(fs, "no\nEND\n", kJebAtRow13);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string jeb = "JEB: " + line + " MAGGOT3\n>END\n";
  EXPECT_NE(r.out.find("> no\n\nPorcupine King: WeLl...oK tHEn...BOB it iS...\n\n" + jeb), std::string::npos)
      << r.out;
}

TEST(WholeRun, OverdoseAtJebEndsTheRun) {
  // "/dose", "myself" and "21" take three lines; the flash pauses 10 ms.
  MemFileSystem fs;
  PutNumberedFiles(fs);
  const RunResult r = PlayRun(fs, "bob\n/dose\nmyself\n21\nany key\n", kJebDoseThenStan);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string tail =
      "JEB: line 13 MAGGOT3\n"
      ">/dose\n"
      "and in whose mouth do you wish to stuff a tab of acid into?\n"
      "myself\n"
      "how many hits? (numerical input only please)\n"
      "21\n"
      "You are doseing yourself very senseless with 21 hits of acid...woah...you\n"
      "look extremely confused, and you are chasing kitties with a mallet.\n"
      "Due to excessive overdose...you have died...or at least your personality in this weird "
      "alter-world has kicked the bucket beyond recognition.  You are now forced to end this "
      "program.  You may start over at anytime you desire\n"
      "<any key to continue>\n"
      "any key\n"
      "duck\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // The overdose's END was learned at row 3 and saved as "banana".
  EXPECT_NE(fs.files["memory"].find("\r\nbanana\r\n"), std::string::npos);
}

// The plain console, failing in one chosen way.
class FailingBackend final : public Backend {
 public:
  enum class Fault { Start, OutOfMemoryAtTheFirstKey };
  FailingBackend(Fault fault, ByteSource& in, ByteSink& out) : fault_(fault), plain_(in, out) {}

  void Start() override {
    ++starts;
    if (fault_ == Fault::Start) throw IoError{ENOTTY, "Start (terminal)"};
  }
  OutputSink* Output() override { return plain_.Output(); }
  void Show() override { plain_.Show(); }
  Key NextKey() override {
    if (fault_ == Fault::OutOfMemoryAtTheFirstKey) throw std::bad_alloc();
    return plain_.NextKey();
  }
  void WaitUntil(SteadyTime deadline) override { plain_.WaitUntil(deadline); }
  void Stop() override {
    ++stops;
    plain_.Stop();
  }

  int starts = 0;
  int stops = 0;

 private:
  Fault fault_;
  PlainBackend plain_;
};

// A run on a console that fails; "memory" must come out of it as it went in.
struct FailedRun {
  int status = -1;
  std::string out;
  std::string err;
  int starts = 0;
  int stops = 0;
};

FailedRun PlayOnAFailingConsole(FailingBackend::Fault fault) {
  MemFileSystem fs;
  PutNumberedFiles(fs);
  const std::string before = fs.files["memory"];
  StringSource in("bob\n");
  StringSink out;
  FailingBackend backend(fault, in, out);
  VirtualClock clock(kNoon);
  FailedRun r;
  r.status = PlayGame(backend, clock, fs, [&](std::string_view t) { r.err += t; });
  r.out = out.data();
  r.starts = backend.starts;
  r.stops = backend.stops;
  EXPECT_EQ(fs.files["memory"], before);
  EXPECT_EQ(fs.files.count("fecalmatter.dmp"), 0U);
  return r;
}

TEST(WholeRun, AConsoleThatCannotStartIsReportedAndNothingIsRead) {
  const FailedRun r = PlayOnAFailingConsole(FailingBackend::Fault::Start);
  EXPECT_EQ(r.status, ENOTTY);
  EXPECT_EQ(r.out, "Runtime error 25 at Start (terminal).\n");
  EXPECT_EQ(r.err, std::string("morv: Runtime error 25 at Start (terminal): ") + std::strerror(ENOTTY) + "\n");
  EXPECT_EQ(r.starts, 1);
  EXPECT_EQ(r.stops, 1);
}

TEST(WholeRun, RunningOutOfMemoryStopsTheConsoleAndSaysSoOnStandardError) {
  const FailedRun r = PlayOnAFailingConsole(FailingBackend::Fault::OutOfMemoryAtTheFirstKey);
  EXPECT_EQ(r.status, ENOMEM);
  EXPECT_EQ(r.err, "morv: out of memory\n");
  EXPECT_EQ(r.stops, 1);
  // The introduction was shown up to the name prompt.
  const std::string prompt = "or shall I call you Bob?\n> ";
  ASSERT_GE(r.out.size(), prompt.size());
  EXPECT_EQ(r.out.substr(r.out.size() - prompt.size()), prompt);
}

// A whole run that loops would write without end: the player stops it at its
// sink's size with a failure that says so, and refuses to feed a run more
// lines than a test may give.
TEST(WholeRunBounds, ARunThatOutgrowsItsSinkFailsWithAMessage) {
  MemFileSystem fs;
  PutNumberedFiles(fs);
  std::string input = "bob\n";
  for (int i = 0; i < 100; ++i) input += "zq" + std::to_string(i) + "\n";
  StringSource in(input);
  test::BoundedSink out(2000);
  PlainBackend backend(in, out);
  VirtualClock clock(kNoon);
  std::string err;
  int status = 0;
  EXPECT_NONFATAL_FAILURE(status = test::PlayBounded(backend, clock, fs, err, out), "it seems to loop");
  EXPECT_EQ(status, -1);
  EXPECT_EQ(out.data().size(), 2000U);
}

TEST(WholeRunBounds, MoreLinesThanATestMayFeedAreRefused) {
  MemFileSystem fs;
  PutNumberedFiles(fs);
  std::string input;
  for (std::size_t i = 0; i <= test::kMaxRunLines; ++i) input += "zq\n";
  RunResult r;
  EXPECT_NONFATAL_FAILURE(r = PlayRun(fs, input), "more than the");
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(r.out, "");
}

// ---------------------------------------------------------------- pacing

TEST(MainCycle, NeverStartsTwiceInTheSameHundredth) {
  Rig rig("", kNoon + 3);  // 12:00:00, 3 ms into the hundredth
  CyclePacer pacer;
  pacer.AtTop(rig.con());
  EXPECT_EQ(rig.clock().NowMs(), kNoon + 3) << "the first main cycle never waits";
  pacer.AtTop(rig.con());
  EXPECT_EQ(rig.clock().NowMs(), kNoon + 10) << "same hundredth: on to the start of the next";
  rig.con().Pause(9);  // 12:00:00.019: still the hundredth the last cycle began in
  pacer.AtTop(rig.con());
  EXPECT_EQ(rig.clock().NowMs(), kNoon + 20);
  rig.con().Pause(10);  // a new hundredth: no wait
  pacer.AtTop(rig.con());
  EXPECT_EQ(rig.clock().NowMs(), kNoon + 30);
  // The reading after a wait is the one the next cycle compares with.
  pacer.AtTop(rig.con());
  EXPECT_EQ(rig.clock().NowMs(), kNoon + 40);
}

TEST(MainCycle, PacingWrapsAtMidnight) {
  Rig rig("", Clock::kDayMs - 5);
  CyclePacer pacer;
  pacer.AtTop(rig.con());
  pacer.AtTop(rig.con());
  EXPECT_EQ(rig.clock().NowMs(), 0U);
}

using Op = FaultyFileSystem::Op;

// A name, the clear-and-reload word (which saves "memory" in the middle of
// the run), then enough END lines for the run to end.
std::string Script() {
  std::string s = "bob\n/#4:TEQZK now\n";
  for (int i = 0; i < 200; ++i) s += "END\n";
  return s;
}

std::string LastLine(const std::string& out) {
  if (out.empty() || out.back() != '\n') return "<no line end>";
  const std::size_t from = out.rfind('\n', out.size() - 2);
  return out.substr(from == std::string::npos ? 0 : from + 1, out.size() - (from == std::string::npos ? 0 : from + 1) - 1);
}

// The word file a call of the file layer is about: temporaries of a save
// (".memory-123.tmp") stand for the file they replace.
std::string WordFileOf(const std::string& path) {
  std::string n = path;
  if (!n.empty() && n[0] == '.') {
    n.erase(0, 1);
    const std::size_t dash = n.rfind('-');
    if (dash != std::string::npos) n.erase(dash);
  }
  return n;
}

// Passes every call through and notes, for each one, which file it is about
// and what "memory" held at that moment.
class Recorder final : public FileSystem {
 public:
  struct Call {
    Op op;
    std::string file;
    std::string memory;  // "memory" just before the call; "<none>" when absent
  };

  explicit Recorder(MemFileSystem& inner) : inner_(inner) {}
  std::vector<Call> calls;

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    Note(Op::Open, path);
    const int err = inner_.Open(path, flags, mode, fd);
    if (err == 0) names_[fd] = path;
    return err;
  }
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override {
    Note(Op::Read, names_[fd]);
    return inner_.Read(fd, buf, max, got);
  }
  int Write(int fd, const char* buf, std::size_t len) override {
    Note(Op::Write, names_[fd]);
    return inner_.Write(fd, buf, len);
  }
  int Flush(int fd) override {
    Note(Op::Flush, names_[fd]);
    return inner_.Flush(fd);
  }
  int Sync(int fd) override {
    Note(Op::Sync, names_[fd]);
    return inner_.Sync(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Note(Op::Rename, from);
    return inner_.Rename(from, to);
  }
  int Close(int fd) override {
    Note(Op::Close, names_[fd]);
    return inner_.Close(fd);
  }
  int Unlink(const std::string& path) override {
    Note(Op::Unlink, path);
    return inner_.Unlink(path);
  }
  int List(std::vector<std::string>& names) override {
    Note(Op::List, "");
    return inner_.List(names);
  }
  int Stat(const std::string& path, FileStamp& stamp) override {
    Note(Op::Stat, path);
    return inner_.Stat(path, stamp);
  }
  std::int64_t Now() override { return inner_.Now(); }

 private:
  void Note(Op op, const std::string& path) {
    const auto it = inner_.files.find("memory");
    calls.push_back(Call{op, WordFileOf(path), it == inner_.files.end() ? "<none>" : it->second});
  }
  MemFileSystem& inner_;
  std::map<int, std::string> names_;
};

struct Kind {
  Op op;
  const char* name;
  int err;  // a number of its own for each kind, to see it come through
};

const Kind kKinds[] = {
    {Op::Open, "open", EMFILE},  {Op::Read, "read", EIO},     {Op::Write, "write", ENOSPC},
    {Op::Flush, "flush", EFBIG}, {Op::Sync, "sync", EROFS},   {Op::Close, "close", EDQUOT},
    {Op::Rename, "rename", EXDEV},
};

bool IsWholeMemory(const std::string& s) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') continue;
    if (i + 1 >= s.size() || s[i + 1] != '\n' || i - start > 255) return false;
    ++lines;
    start = i + 2;
    ++i;
  }
  return lines == 40 && start == s.size();
}

// ---------------------------------------------------------------- file failures

// Whole runs against a file layer that fails: every single file call of a run
// made to fail in turn, word files that may not be read or are directories,
// and a directory that may not be written (which root cannot stage on a real
// disk). Each ends in the run-time error report with the right number, and
// "memory" is never torn.

// After the terminal is given back, a run-time error gets one line on standard
// error: the report shown, then the system's message for its number.
void ExpectErrorLine(const std::string& err, const std::string& report, int number) {
  ASSERT_FALSE(report.empty());
  const std::string head = "morv: " + report.substr(0, report.size() - 1) + ": " + std::strerror(number);
  EXPECT_EQ(err.rfind(head, 0), 0U) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.back(), '\n') << err;
}

TEST(WholeRunFaults, EveryCallOfTheRunFailsInTurn) {
  // The run without faults: what it calls, in order, and what it leaves.
  MemFileSystem clean_fs;
  PutNumberedFiles(clean_fs);
  Recorder rec(clean_fs);
  const RunResult clean = PlayRun(rec, Script());
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  ASSERT_EQ(LastLine(clean.out), "duck");
  // At least two saves of two files each: a clear-and-reload one and the end's.
  std::map<Op, int> count;
  for (const auto& c : rec.calls) ++count[c.op];
  ASSERT_GE(count[Op::Rename], 4);
  ASSERT_TRUE(IsWholeMemory(clean_fs.files["memory"]));
  ASSERT_NE(clean_fs.files["memory"], test::CrLf(test::Numbered("line ", 40)));

  int injected = 0;
  std::string per_kind;
  for (const Kind& k : kKinds) {
    // The calls of this kind, numbered as FaultyFileSystem counts them.
    std::vector<const Recorder::Call*> of_kind;
    for (const auto& c : rec.calls) {
      if (c.op == k.op) of_kind.push_back(&c);
    }
    ASSERT_FALSE(of_kind.empty()) << k.name;
    per_kind += " " + std::string(k.name) + " " + std::to_string(of_kind.size());
    for (std::size_t n = 1; n <= of_kind.size(); ++n) {
      const Recorder::Call& call = *of_kind[n - 1];
      SCOPED_TRACE(std::string(k.name) + " call " + std::to_string(n) + " of " + std::to_string(of_kind.size()) +
                   " (" + call.file + ")");
      MemFileSystem mem;
      PutNumberedFiles(mem);
      FaultyFileSystem faulty(mem);
      faulty.FailNth(k.op, static_cast<int>(n), k.err);
      const RunResult r = PlayRun(faulty, Script());
      ++injected;
      EXPECT_EQ(r.status, k.err);
      // The report is the last thing shown, and it names the file.
      const std::string last = LastLine(r.out);
      const std::string head = "Runtime error " + std::to_string(k.err) + " at ";
      EXPECT_EQ(last.rfind(head, 0), 0U) << last;
      EXPECT_EQ(last.back(), '.') << last;
      EXPECT_NE(last.find(call.file), std::string::npos) << last;
      ExpectErrorLine(r.err, last, k.err);
      // A failed dump comes after "memory" was saved, and standard error says so.
      const bool dump = last.find("(fecalmatter.dmp)") != std::string::npos;
      EXPECT_EQ(r.err.find("'memory' was saved") != std::string::npos, dump) << r.err;
      // "memory" is what it was when the failing call came: a failed save
      // leaves the one before it whole.
      EXPECT_EQ(mem.files.count("memory") ? mem.files["memory"] : "<none>", call.memory);
      for (const auto& [name, content] : mem.files) EXPECT_NE(name[0], '.') << "temporary left: " << name;
      EXPECT_EQ(mem.open_count(), 0U);
    }
  }
  std::printf("[          ] %d faults injected, one per file call of a whole run:%s\n", injected, per_kind.c_str());
  EXPECT_GE(injected, 40);
}

TEST(WholeRunFaults, AFailedRemovalOfAnOldTemporaryIsHarmless) {
  // Before each save the name of its temporary is cleared of a leftover, which
  // normally is not there; that call's failure must not stop the run.
  MemFileSystem clean_fs;
  PutNumberedFiles(clean_fs);
  FaultyFileSystem counting(clean_fs);
  ASSERT_EQ(PlayRun(counting, Script()).status, 0);
  const int unlinks = counting.calls(Op::Unlink);
  ASSERT_GE(unlinks, 4);
  for (int n = 1; n <= unlinks; ++n) {
    SCOPED_TRACE("unlink call " + std::to_string(n));
    MemFileSystem mem;
    PutNumberedFiles(mem);
    FaultyFileSystem faulty(mem);
    faulty.FailNth(Op::Unlink, n, EPERM);
    const RunResult r = PlayRun(faulty, Script());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LastLine(r.out), "duck");
    EXPECT_EQ(mem.files["memory"], clean_fs.files["memory"]);
  }
}

TEST(ErrorLines, SayTheReasonAndWhatToDo) {
  // (case, how the directory is spoilt, status, report, what standard error adds)
  struct Case {
    const char* name;
    void (*spoil)(MemFileSystem&, FaultyFileSystem&);
    int status;
    const char* report;
    std::vector<std::string> said;
    bool memory_saved = false;  // the new "memory" is in place despite the report
  };
  const Case cases[] = {
      {"a missing word file", [](MemFileSystem& m, FaultyFileSystem&) { m.files.erase("bird"); }, ENOENT,
       "LoadBird (bird)", {"No such file or directory", "'morv --init' writes the default word files", "MORV_DIR"}},
      {"an unreadable word file", [](MemFileSystem& m, FaultyFileSystem&) { m.unreadable.insert("nord"); }, EACCES,
       "LoadNord (nord)", {"Permission denied", "must be readable"}},
      {"a directory that may not be written", [](MemFileSystem& m, FaultyFileSystem&) { m.read_only = true; },
       EACCES, "SaveMemory (memory)", {"'memory' was not changed", "'memory' must be written in"}},
      {"a file size limit", [](MemFileSystem&, FaultyFileSystem& f) { f.FailNth(FaultyFileSystem::Op::Write, 1, EFBIG); },
       EFBIG, "SaveMemory (memory)", {"'memory' was not changed", "ulimit -f"}},
      {"a full disk after memory was saved",
       [](MemFileSystem&, FaultyFileSystem& f) { f.FailNth(FaultyFileSystem::Op::Write, 2, ENOSPC); }, ENOSPC,
       "SaveMemory (fecalmatter.dmp)",
       {"No space left on device", "'memory' was saved, only fecalmatter.dmp could not be written", "is full"},
       true},
      {"a directory sync that fails once memory is in place",
       [](MemFileSystem&, FaultyFileSystem& f) { f.FailNth(FaultyFileSystem::Op::SyncDirectory, 1, EIO); }, EIO,
       "SaveMemory (memory)", {"Input/output error", "'memory' was saved, but the directory could not be synced"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemFileSystem mem;
    PutNumberedFiles(mem);
    FaultyFileSystem faulty(mem);
    c.spoil(mem, faulty);
    const std::string before = mem.files.count("memory") ? mem.files["memory"] : "";
    const RunResult r = PlayRun(faulty, "bob\n" + std::string(200, 'x') + "\nEND\nEND\nEND\nEND\nEND\nEND\n");
    EXPECT_EQ(r.status, c.status);
    const std::string report = "Runtime error " + std::to_string(c.status) + " at " + c.report + ".";
    EXPECT_EQ(LastLine(r.out), report);
    ExpectErrorLine(r.err, report, c.status);
    for (const std::string& part : c.said) EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    if (c.memory_saved) {
      EXPECT_TRUE(IsWholeMemory(mem.files["memory"]));
      EXPECT_NE(mem.files["memory"], before);
    }
  }
}

TEST(BadWordFiles, EachFileThatCannotBeReadEndsTheRunWithItsNumber) {
  const std::string intro(test::kFirstLine);
  const std::string name_prompt = std::string(test::kAskName) + "> bob\n\n";
  for (const test::BadWordFile& bad : test::kBadWordFiles) {
    for (const WordFile& f : kEditableWordFiles) {
      const std::string file(f.name);
      SCOPED_TRACE(std::string(file) + " " + bad.how);
      MemFileSystem mem;
      PutNumberedFiles(mem);
      const std::string old_memory = mem.files["memory"];
      bad.make(mem, file);
      const RunResult r = PlayRun(mem, Script());
      EXPECT_EQ(r.status, bad.err);
      std::string loader = file;
      loader[0] = static_cast<char>(loader[0] - 'a' + 'A');
      const std::string last = LastLine(r.out);
      EXPECT_EQ(last, "Runtime error " + std::to_string(bad.err) + " at Load" + loader + " (" + file + ").");
      if (std::string(file) == "memory") {
        // "memory" is read after the name dialog, the others before the introduction.
        EXPECT_EQ(r.out.rfind(intro, 0), 0U);
        EXPECT_NE(r.out.find(name_prompt + last + "\n"), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.out, last + "\n");
        EXPECT_EQ(mem.files["memory"], old_memory);
      }
      EXPECT_EQ(mem.files.count("fecalmatter.dmp"), 0U);
      ExpectErrorLine(r.err, last, bad.err);
    }
  }
}

TEST(BadWordFiles, AReadOnlyDirectoryKeepsTheOldMemory) {
  MemFileSystem mem;
  PutNumberedFiles(mem);
  const std::string old_memory = mem.files["memory"];
  mem.read_only = true;
  const RunResult r = PlayRun(mem, "bob\nEND\nEND\nEND\nEND\nEND\nEND\nEND\nEND\nEND\nEND\n");
  EXPECT_EQ(r.status, EACCES);
  // The run reached its end: "duck", then the save's report.
  const std::string tail = "duck\nRuntime error 13 at SaveMemory (memory).\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(mem.files["memory"], old_memory);
  EXPECT_EQ(mem.files.count("fecalmatter.dmp"), 0U);
  EXPECT_EQ(mem.files.size(), 6U);
}


// ---------------------------------------------------------------- the two dispatches

constexpr std::uint32_t kDay = Clock::kDayMs;

std::uint32_t At(int h, int m, int s, int cc) {
  return static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000 + cc * 10);
}


enum class Scene { Question, OldMan, Jeb, Quote, PeteAntics, Portal, Action, PeteDrugs, Stan, Ramble, Ed };

// Which scene each draw plays, worked out from the game's rules: the first
// dispatch of a main cycle takes 1..9 (its draw of 0 counts as 1), the second 0..5.
struct DispatchRow {
  bool second;
  int n;
  Scene scene;
};
constexpr DispatchRow kDispatch[] = {
    {false, 1, Scene::Question}, {false, 2, Scene::OldMan},     {false, 3, Scene::Jeb},
    {false, 4, Scene::Quote},    {false, 5, Scene::PeteAntics}, {false, 6, Scene::OldMan},
    {false, 7, Scene::Portal},   {false, 8, Scene::Action},     {false, 9, Scene::PeteDrugs},
    {true, 0, Scene::Stan},      {true, 1, Scene::Question},    {true, 2, Scene::Ramble},
    {true, 3, Scene::Portal},    {true, 4, Scene::OldMan},      {true, 5, Scene::Ed},
};

Scene SceneOf(bool second, int n) {
  for (const DispatchRow& row : kDispatch) {
    if (row.second == second && row.n == n) return row.scene;
  }
  throw std::logic_error("no scene for draw " + std::to_string(n));
}

// The scene itself, called by its own name.
void Play(Device& d, Scene s) {
  switch (s) {
    case Scene::Question: SceneMorvQuestion(d); break;
    case Scene::OldMan: SceneOldMan(d); break;
    case Scene::Jeb: SceneJeb(d); break;
    case Scene::Quote: SceneMorvQuote(d); break;
    case Scene::PeteAntics: ScenePeteAntics(d); break;
    case Scene::Portal: ScenePortal(d); break;
    case Scene::Action: RandomActorAction(d); break;
    case Scene::PeteDrugs: ScenePeteDrugs(d); break;
    case Scene::Stan: SceneStan(d); break;
    case Scene::Ramble: SceneRamble(d); break;
    case Scene::Ed: SceneEd(d); break;
  }
}

// What one call does from a running game's state at `ms`: what it wrote and
// the clock after it. The portal is one entry short of its scene.
std::pair<std::string, std::uint32_t> Played(std::uint32_t ms, const std::function<void(Device&)>& call) {
  test::Rig rig("zq\nzq\nzq\nzq\nzq\nzq\n", ms);
  test::Prepare(rig.st());
  rig.st().portal_counter = 99;
  call(rig.d());
  return {rig.Output(), rig.clock().NowMs()};
}

TEST(SceneDispatch, EachDrawPlaysItsSceneAndNoOther) {
  for (const DispatchRow& row : kDispatch) {
    SCOPED_TRACE(std::string(row.second ? "second" : "first") + " dispatch, draw " + std::to_string(row.n));
    const auto dispatch = [&](Device& d) { row.second ? SceneDispatchB(d, row.n) : SceneDispatchA(d, row.n); };
    int shown = 0;  // the times at which the scene wrote something
    for (std::uint32_t ms = 0; ms < kDay; ms += 37U * 60U * 1000U + 130U) {
      const auto got = Played(ms, dispatch);
      EXPECT_EQ(got, Played(ms, [&](Device& d) { Play(d, row.scene); })) << ms;
      shown += got.first.empty() ? 0 : 1;
    }
    EXPECT_GT(shown, 0) << "no time of day told the scene apart";
  }
  // Draws outside both ranges play nothing.
  for (const std::pair<bool, int>& outside : {std::pair{false, 0}, {false, 10}, {true, -1}, {true, 6}}) {
    const auto got = Played(At(12, 0, 0, 0), [&](Device& d) {
      outside.first ? SceneDispatchB(d, outside.second) : SceneDispatchA(d, outside.second);
    });
    EXPECT_EQ(got, std::make_pair(std::string(), At(12, 0, 0, 0))) << outside.second;
  }
}

// ---------------------------------------------------------------- a model of whole runs

// Whole runs against a model of the main flow built only from the game's rules:
// the virtual clock (each line read is one second, the scenes' pauses, the
// pacing wait), the two dispatch draws (scenes as kDispatch gives them) and each scene's own draws after its
// Reseed. The model predicts the lines that open each scene; a run that takes
// one wrong step in time or order loses the sequence within a few cycles.


// One predicted line: equal to `text`, or only beginning with it.
struct Mark {
  std::string text;
  bool prefix = false;
};

// The scene openings of a run whose typed lines neither name a character, nor
// end in punctuation, nor start a command, nor match a Bird word, nor are
// "yes"/"no"/a portal choice: then only the scenes read lines and pause.
std::vector<Mark> Predict(std::uint32_t start, int name_lines, std::size_t lines) {
  std::vector<Mark> marks;
  // ClearTables' pauses come before the first DrawTarget, then the introduction's.
  std::uint32_t t = start + test::kClearTablesMs + test::kIntroductionPausesMs;
  t += 1000U * static_cast<std::uint32_t>(name_lines);
  int portal = 0;
  std::size_t reads = 0;
  bool have_last = false;
  std::uint32_t last = 0;
  auto read = [&] {
    ++reads;
    t += 1000;
  };
  while (reads < lines) {
    t %= kDay;
    if (have_last && t / 10 == last) t = ((last + 1) * 10) % kDay;
    last = t / 10;
    have_last = true;
    for (int half = 0; half < 2; ++half) {
      t %= kDay;
      DrawsAt g(t);
      Scene scene = Scene::Stan;
      if (half == 0) {
        scene = SceneOf(false, DrawsAt(t).Next(10, 1));
      } else {
        scene = SceneOf(true, DrawsAt(t).Next(6));
      }
      if (scene == Scene::PeteAntics) {
        const int v = g.Next(6);
        const int n = g.Next(21, 20);
        const int d = g.Next(26);
        marks.push_back({std::string(test::kPeteMoves.at(static_cast<std::size_t>(v))) + test::Noun(n)});
        if (d == 1) {
          marks.push_back({test::FirstLine(test::kPeteSparesDrugs)});
          read();
        }
      } else if (scene == Scene::OldMan) {
        if (g.Next(2) == 1) {
          marks.push_back({test::FirstLine(test::kOldMan)});
          t += 1000;  // 100 pauses of 10 ms at a prompt that reads nothing
        }
        if (DrawsAt(t).Next(14, 1) > 5) marks.push_back({std::string(test::kRalphSays), true});
      } else if (scene == Scene::Jeb) {
        marks.push_back({"JEB: ", true});
        marks.push_back({">zq", true});
        read();
      } else if (scene == Scene::Quote) {
        const int q = g.Next(20, 1);
        marks.push_back({"MORV: ", true});
        marks.push_back({"> zq", true});
        (void)q;
        read();
      } else if (scene == Scene::Question || scene == Scene::Ramble) {
        marks.push_back({"> zq", true});
        read();
      } else if (scene == Scene::Stan) {
        if (g.Next(19) == 4) {
          marks.push_back({std::string(test::kStanBeforeName) + "BOB" + test::FirstLine(test::kStanAfterName)});
          read();
        }
      } else if (scene == Scene::PeteDrugs) {
        marks.push_back({test::FirstLine(test::kPeteAsks)});
        read();
      } else if (scene == Scene::Portal) {
        if (++portal == 100) portal = 0;
        if (portal == 0) {
          marks.push_back({test::FirstLine(test::Room("BOB"))});
          read();
          marks.push_back({test::LastLine(test::kPortalEnding)});
        }
      } else if (scene == Scene::Ed) {
        const int count = g.Next(4, 1);
        for (int i = 0; i < count; ++i) {
          const int a = g.Next(6, 1);
          const int b = g.Next(6, 1);
          marks.push_back({"Ed: " + test::EdFirst(a) + test::EdSecond(b) + " "});
        }
      } else if (scene == Scene::Action) {
        const std::string actor = test::Actor(g.Next(7));
        const int number = g.Next(20);
        if (number != 0) {
          // The target and the noun are drawn after a Reseed of their own.
          const test::ActionText& action = test::kActionTexts[static_cast<std::size_t>(number) - 1];
          const std::string text =
              test::FillAction(action.text, actor, DrawsAt(t).Next(10, 10), test::ActionNounRow(number, t));
          marks.push_back({test::FirstLine(text)});
          t += action.pause_ms;
        }
      }
    }
  }
  return marks;
}

struct ModelCase {
  const char* clock;
  std::uint32_t start;
  const char* name_lines;  // what is typed at the name dialog
  int name_count;
};


TEST(MainCycle, SceneOpeningsFollowTheClockOverHundredsOfCycles) {
  const ModelCase cases[] = {
      {"noon", At(12, 0, 0, 0), "bob\n", 1},
      {"Bert asks", At(3, 14, 15, 92), "yes\nbob\n", 2},
      {"over midnight", At(23, 59, 50, 99), "bob\n", 1},
      {"odd hundredth", At(18, 45, 0, 5), "Bob\n", 1},
  };
  constexpr std::size_t kLines = 1500;
  for (const ModelCase& c : cases) {
    std::string input = c.name_lines;
    for (std::size_t i = 0; i < kLines; ++i) {
      input += "zq";
      for (std::size_t k = 0, v = i; k < 3; ++k, v /= 26) input += static_cast<char>('a' + v % 26);
      input += "\n";
    }
    MemFileSystem fs;
    test::PutDefaultFiles(fs);
    const RunResult r = PlayRun(fs, input, c.start);
    EXPECT_EQ(r.status, 1) << c.clock;  // the lines run out
    std::vector<std::string> shown;
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);) shown.push_back(l);

    const std::vector<Mark> marks = Predict(c.start, c.name_count, kLines);
    ASSERT_GT(marks.size(), 1000U) << c.clock;
    std::size_t pos = 0;
    while (pos < shown.size() && shown[pos].rfind("> ", 0) != 0) ++pos;  // to the name prompt
    pos += static_cast<std::size_t>(c.name_count);
    std::size_t matched = 0;
    for (const Mark& m : marks) {
      bool found = false;
      while (!found && pos < shown.size()) {
        const std::string& l = shown[pos++];
        found = m.prefix ? l.rfind(m.text, 0) == 0 : l == m.text;
      }
      if (!found) break;
      ++matched;
    }
    // The last predicted cycle may be cut short where the lines run out.
    EXPECT_GE(matched + 8, marks.size()) << c.clock << ": lost at mark " << matched << " \""
                                         << marks[matched].text << "\"";
  }
}

}  // namespace
}  // namespace morv
