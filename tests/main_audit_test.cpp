// Whole runs against a model of the main flow built only from the game's rules:
// the virtual clock (each line read is one second, the scenes' pauses, the
// pacing wait), the two dispatch draws and each scene's own draws after its
// Reseed. The model predicts the lines that open each scene; a run that takes
// one wrong step in time or order loses the sequence within a few cycles.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/plain.h"
#include "console/random.h"
#include "main/app.h"
#include "words/defaults.h"
#include "words/memfs.h"

namespace morv {
namespace {

constexpr std::uint32_t kDay = Clock::kDayMs;

const char* const kActor[] = {"ETHEL", "MORV", "SANTA", "JEB", "\"GOD\"", "ED", "RALPH THE WONDER LLAMA"};
const char* const kName[] = {"", "YOU", "MORV", "ED", "KITE MAN", "JEB", "ETHEL", "RALPH", "SANTA", "NORMAN", "\"GOD\""};
const char* const kNoun[] = {"IT", "KITTY", "CAN", "ROCK", "FROG", "AIRPLANE", "FISH", "ATTACHED RABBIT HEAD",
                             "NORMAN", "RELIGION LIKE GLOMPHIDIOUS", "LUMP OF UNATTENDED PAKISTANI CLAY",
                             "SPLEEN BEAN", "MORV", "BANDICOOTS", "CLOWN OF MORV", "KITTY LITTER",
                             "VINYL BED SHEETING", "SMALL BALD TATTOOED ASIAN BOY", "CHICKEN", "PLASTIC SPOON",
                             "AIRPLANE"};
const char* const kEdFirst[] = {"", "MOOFUM", "PEE", "BRA", "SHEEP", "!XO"};
const char* const kEdSecond[] = {"", "ICK", "DERF", "ICKY-ICKY SHEEPAR", "ARF", "ARRRRRRRRRR <LIKE A PIRATE>"};
const char* const kPeteVerb[] = {"SCREAMS", "FALLS", "STAGGERS", "RUNS", "FINDS HIS STASH ", "STICKS A NEEDLE IN"};
const char* const kPeteLink[] = {" OUT OF THE NEARBY ", " OUT OF THE NEARBY ", " OUT OF THE NEARBY ",
                                 " OUT OF THE NEARBY ", "IN A ", " A NEARBY "};

// The sequence a Reseed at `ms` starts.
struct Seq {
  explicit Seq(std::uint32_t ms) { g.Reseed(Clock::FromMs(ms)); }
  int Next(int n) { return g.Random(n); }
  int Next(int n, int zero) {
    const int v = g.Random(n);
    return v == 0 ? zero : v;
  }
  Generator g;
};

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
  std::uint32_t t = start + 800;  // ClearTables' 40 pauses of 20 ms come before the first DrawTarget
  t += 2220 + 210 + 220 + 120 + 220 + 220 + 300 + 200 + 400;  // the introduction's pauses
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
      Seq g(t);
      std::string scene;
      if (half == 0) {
        static const char* const a[] = {"", "question", "oldman", "jeb", "quote", "pete", "oldman", "portal",
                                        "action", "drugs"};
        scene = a[Seq(t).Next(10, 1)];
      } else {
        static const char* const b[] = {"stan", "question", "ramble", "portal", "oldman", "ed"};
        scene = b[Seq(t).Next(6)];
      }
      if (scene == "pete") {
        const int v = g.Next(6);
        const int n = g.Next(21, 20);
        const int d = g.Next(26);
        marks.push_back({std::string("PETE ") + kPeteVerb[v] + kPeteLink[v] + kNoun[n]});
        if (d == 1) {
          marks.push_back({"PETE: DRUGS CAN YOU SPARE ANY DRUGS?"});
          read();
        }
      } else if (scene == "oldman") {
        if (g.Next(2) == 1) {
          marks.push_back({"OLD MAN WHO SAYS \"BENNY\" ALOT: GODDAMNIT WHO PUT CRACK IN MY PIPE? BENNY GET"});
          t += 1000;  // 100 pauses of 10 ms at a prompt that reads nothing
        }
        if (Seq(t).Next(14, 1) > 5) marks.push_back({"Ralph The Wonder Llama: ", true});
      } else if (scene == "jeb") {
        marks.push_back({"JEB: ", true});
        marks.push_back({">zq", true});
        read();
      } else if (scene == "quote") {
        const int q = g.Next(20, 1);
        marks.push_back({"MORV: ", true});
        marks.push_back({"> zq", true});
        (void)q;
        read();
      } else if (scene == "question" || scene == "ramble") {
        marks.push_back({"> zq", true});
        read();
      } else if (scene == "stan") {
        if (g.Next(19) == 4) {
          marks.push_back({"STAN (HE WHO LIVES WITH A DUCK): BOB yOu'rE a bAD ", true});
          read();
        }
      } else if (scene == "drugs") {
        marks.push_back({"Pete: D-d-do yoOou lIike dRrrUuGgs?"});
        read();
      } else if (scene == "portal") {
        if (++portal == 100) portal = 0;
        if (portal == 0) {
          marks.push_back({"BOB you have been thrust through a portal of insanity.  You appear to have"});
          read();
          marks.push_back({"There should be no further interruptions. "});
        }
      } else if (scene == "ed") {
        const int count = g.Next(4, 1);
        for (int i = 0; i < count; ++i) {
          const int a = g.Next(6, 1);
          const int b = g.Next(6, 1);
          marks.push_back({std::string("Ed: ") + kEdFirst[a] + kEdSecond[b] + " "});
        }
      } else if (scene == "action") {
        const std::string actor = kActor[g.Next(7)];
        const int number = g.Next(20);
        const std::string target = kName[Seq(t).Next(10, 10)];
        switch (number) {
          case 0: break;
          case 1:
            marks.push_back(
                {actor + " is beating " + target + " very senseless with a " + kNoun[Seq(t).Next(21, 20)] + ". "});
            break;
          case 4:
            t += 332 + 508;
            marks.push_back({actor + " has just dosed " + target + ". " + target +
                             (target == "YOU" ? " appear" : " appears") + " to be chasing kitties with a mallet."});
            break;
          case 9:
            marks.push_back(
                {actor + " is singing about a " + kNoun[Seq(t).Next(20)] + ", and has a terrible voice."});
            break;
          case 13:
            marks.push_back({actor + " has just effortlessly tossed " + target + " to...uhm..."});
            t += 10;
            break;
          case 16:
            marks.push_back({actor + " has just reported " + target +
                             " to the police...not the ordinary police...mind you"});
            t += 1800;
            break;
          case 18: marks.push_back({actor + " just shot " + target}); break;
          default: marks.push_back({actor + " ", true}); break;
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

std::uint32_t At(int h, int m, int s, int cc) {
  return static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000 + cc * 10);
}

TEST(WholeRunModel, SceneOpeningsFollowTheClockOverHundredsOfCycles) {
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
    for (const DefaultWordFile& f : DefaultWordFiles()) {
      std::string content;
      for (std::string_view row : f.rows) {
        content += row;
        content += "\r\n";
      }
      fs.files[std::string(f.name)] = content;
    }
    StringSource in(input);
    StringSink out;
    PlainBackend backend(in, out);
    VirtualClock clock(c.start);
    std::string err;
    const int status = PlayGame(backend, clock, fs, [&](std::string_view t) { err += t; });
    EXPECT_EQ(status, 1) << c.clock;  // the lines run out
    std::vector<std::string> shown;
    std::istringstream lines(out.data());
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
