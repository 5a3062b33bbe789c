// The program's spine: name dialog, overdose end, the main cycle's pacing, and
// whole runs played in-process on the plain console with the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/plain.h"
#include "console/random.h"
#include "main/app.h"
#include "main/flow.h"
#include "support/harness.h"
#include "words/memfs.h"

namespace morv {
namespace {

using test::Rig;

constexpr std::uint32_t kNoon = 12U * 3600U * 1000U;

// The draws a Reseed at this time of day gives.
struct Draws {
  explicit Draws(std::uint32_t ms) { g.Reseed(Clock::FromMs(ms)); }
  int Next(int n) { return g.Random(n); }
  Generator g;
};

// ---------------------------------------------------------------- name dialog

struct NameCase {
  const char* input;
  const char* name;
  const char* transcript;  // what follows Morv's question
};

TEST(NameDialog, AnswersGiveTheName) {
  const std::string ask = "Morv: Hello...tell me...do you have a name...or shall I call you Bob?\n";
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
  EXPECT_EQ(s.memory[3].view(), "END");
  EXPECT_EQ(s.dose_count, 21);
  // The wrapped text fills rows of 80, 80 and 63 on the screen.
  EXPECT_EQ(rig.con().screen().RowText(1).size(), 80U);
  EXPECT_EQ(rig.con().screen().RowText(3).size(), 63U);
}

// ---------------------------------------------------------------- whole runs

// One run played in-process, the way main() plays it.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

RunResult Play(MemFileSystem& fs, const std::string& input, std::uint32_t start_ms) {
  StringSource in(input);
  StringSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(start_ms);
  RunResult r;
  r.status = PlayGame(backend, clock, fs, [&](std::string_view t) { r.err += t; });
  r.out = out.data();
  return r;
}

std::vector<std::string> Numbered(const std::string& stem, int n) {
  std::vector<std::string> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(stem + std::to_string(i));
  return rows;
}

void SmallWordFiles(MemFileSystem& fs) {
  fs.files["actions"] = test::CrLf(test::ActionWords());
  fs.files["memory"] = test::CrLf(Numbered("line ", 40));
  fs.files["maggot"] = test::CrLf(Numbered("MAGGOT", 20));
  fs.files["nord"] = test::CrLf(Numbered("NORD", 20));
  fs.files["verns"] = test::CrLf(Numbered("VERNS", 20));
  fs.files["bird"] = test::CrLf(Numbered("BIRD", 21));
}

const std::string kIntro =
    "Oh...way to go...you just fell through the portal of insanity...\n"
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
    "else decides to show up are here...\n"
    "Morv: Hello...tell me...do you have a name...or shall I call you Bob?\n";

// The introduction's output up to the name prompt: its fixed texts around four
// credit lines of our own, which are checked for count only.
void ExpectIntroduction(const std::string& out) {
  ASSERT_EQ(out.rfind(kIntro, 0), 0U) << out;
  const std::size_t after = out.find(kAfterCredits, kIntro.size());
  ASSERT_NE(after, std::string::npos) << out;
  const std::string credits = out.substr(kIntro.size(), after - kIntro.size());
  EXPECT_EQ(std::count(credits.begin(), credits.end(), '\n'), 4) << credits;
}

// Intro pauses, the 800 ms of emptying the tables, one second for the name.
constexpr std::uint32_t kFirstCycleAfter = 800 + 4110 + 1000;

TEST(WholeRun, MissingWordFileStopsBeforeTheIntroduction) {
  MemFileSystem fs;
  SmallWordFiles(fs);
  fs.files.erase("bird");
  const RunResult r = Play(fs, "bob\n", kNoon);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "Runtime error 2 at LoadBird (bird).\n");
  EXPECT_NE(r.err.find("morv --init"), std::string::npos);
}

TEST(WholeRun, MissingMemoryStopsAfterTheNameDialog) {
  MemFileSystem fs;
  SmallWordFiles(fs);
  fs.files.erase("memory");
  const RunResult r = Play(fs, "bob\n", kNoon);
  EXPECT_EQ(r.status, 2);
  ExpectIntroduction(r.out);
  const std::string tail = "> bob\n\nRuntime error 2 at LoadMemory (memory).\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(fs.files.count("memory"), 0U);
  EXPECT_EQ(fs.files.count("fecalmatter.dmp"), 0U);
}

TEST(WholeRun, EndOfInputSavesNothing) {
  MemFileSystem fs;
  SmallWordFiles(fs);
  const std::string before = fs.files["memory"];
  const RunResult r = Play(fs, "bob\n", kNoon);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morv: end of input\n");
  EXPECT_EQ(fs.files["memory"], before);
  EXPECT_EQ(fs.files.count("fecalmatter.dmp"), 0U);
}

// A start time whose first main cycle runs Jeb in dispatch A and, after Jeb's
// one line, a dispatch B scene that analyses nothing (Stan silent, Ed, or the
// closed portal), so a line ending in END ends the run after one main cycle.
struct JebStart {
  std::uint32_t start = 0;
  int m = 0;  // Jeb's Memory row
  int g = 0;  // Jeb's Maggot row
  int b = 0;  // dispatch B's scene number
};

std::optional<JebStart> FindJebStart(std::uint32_t from, int want_m, std::uint32_t line_ms) {
  for (std::uint32_t start = from; start < from + 600000; start += 10) {
    const std::uint32_t cycle = start + kFirstCycleAfter;
    Draws a(cycle);
    int n = a.Next(10);
    if (n == 0) n = 1;
    if (n != 3) continue;
    // Jeb's own Reseed falls in the same hundredth: the same sequence again.
    Draws jeb(cycle);
    int m = jeb.Next(40);
    if (m == 0) m = 1;
    if (want_m != 0 && m != want_m) continue;
    Draws jeb2(cycle);
    int g = jeb2.Next(10);
    if (g == 0) g = 1;
    const std::uint32_t b_time = cycle + line_ms;
    Draws b(b_time);
    const int bn = b.Next(6);
    Draws stan(b_time);
    const bool silent_stan = bn == 0 && stan.Next(19) != 4;
    if (!(silent_stan || bn == 3 || bn == 5)) continue;
    return JebStart{start, m, g, bn};
  }
  return std::nullopt;
}

std::string EdLines(std::uint32_t at) {
  static const char* first[] = {"", "MOOFUM", "PEE", "BRA", "SHEEP", "!XO"};
  static const char* second[] = {"", "ICK", "DERF", "ICKY-ICKY SHEEPAR", "ARF", "ARRRRRRRRRR <LIKE A PIRATE>"};
  Draws d(at);
  int count = d.Next(4);
  if (count == 0) count = 1;
  std::string out;
  for (int i = 0; i < count; ++i) {
    int a = d.Next(6);
    if (a == 0) a = 1;
    int b = d.Next(6);
    if (b == 0) b = 1;
    out += std::string("Ed: ") + first[a] + second[b] + " \n";
  }
  return out + "\n";
}

TEST(WholeRun, TheEndAtJebEndsTheRunAndSavesWhatWasLearned) {
  const auto found = FindJebStart(kNoon, 0, 1000);
  ASSERT_TRUE(found);
  MemFileSystem fs;
  SmallWordFiles(fs);
  const RunResult r = Play(fs, "bob\nthe end\n", found->start);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ExpectIntroduction(r.out);

  std::string expected_tail = "> bob\n\n";
  expected_tail += "JEB: line " + std::to_string(found->m) + " MAGGOT" + std::to_string(found->g) + "\n";
  expected_tail += ">the end\n";
  if (found->b == 5) expected_tail += EdLines(found->start + kFirstCycleAfter + 1000);
  expected_tail += "duck\n";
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
  EXPECT_EQ(fs.files["fecalmatter.dmp"], "SHITPOOPDOODOOFECESKAKA#2FERTILIZER\r\n");
}

TEST(WholeRun, TheNextRunQuotesWhatTheLastOneSaved) {
  // Jeb's row and the dispatch's draw come from the same first number, so Jeb
  // (dispatch 3) only ever quotes rows 3, 13, 23 and 33: teach row 13.
  const std::string line = "we are at END";
  ASSERT_EQ(line.size(), 13U);
  const auto first = FindJebStart(kNoon, 0, 1000);
  ASSERT_TRUE(first);
  MemFileSystem fs;
  SmallWordFiles(fs);
  ASSERT_EQ(Play(fs, "bob\n" + line + "\n", first->start).status, 0);

  const auto second = FindJebStart(kNoon + 3600000, 13, 1000);
  ASSERT_TRUE(second);
  const RunResult r = Play(fs, "no\nEND\n", second->start);
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string jeb = "JEB: " + line + " MAGGOT" + std::to_string(second->g) + "\n>END\n";
  EXPECT_NE(r.out.find("> no\n\nPorcupine King: WeLl...oK tHEn...BOB it iS...\n\n" + jeb), std::string::npos)
      << r.out;
}

TEST(WholeRun, OverdoseAtJebEndsTheRun) {
  // "/dose", "myself" and "21" take three lines; the flash pauses 10 ms.
  const auto found = FindJebStart(kNoon, 0, 3010);
  ASSERT_TRUE(found);
  MemFileSystem fs;
  SmallWordFiles(fs);
  const RunResult r = Play(fs, "bob\n/dose\nmyself\n21\nany key\n", found->start);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string tail = ">/dose\n"
                     "and in whose mouth do you wish to stuff a tab of acid into?\n"
                     "myself\n"
                     "how many hits? (numerical input only please)\n"
                     "21\n"
                     "You are doseing yourself very senseless with 21 hits of acid...woah...you\n"
                     "look extremely confused, and you are chasing kitties with a mallet.\n";
  if (found->b == 5) tail += EdLines(found->start + kFirstCycleAfter + 3010);
  tail +=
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

}  // namespace
}  // namespace morv
