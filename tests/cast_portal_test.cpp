/*
 * Plays the portal and Ed scenes on a scripted game rig and compares what they print, store and
 * cost in clock time with exact expectations. A rig takes the lines to be typed and, where draws
 * matter, a start time; the scene runs on the rig's device and the test then reads back output and
 * state. To reach the adventure at once, portal tests set the counter to 99, as the next entry is
 * then the one that plays. Ed tests replay the random draws from the same start time, so they must
 * repeat them in the scene's own order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cast/cast.h"
#include "support/draws.h"
#include "support/harness.h"
#include "support/scenes.h"

namespace morv::test {
namespace {


constexpr std::string_view kHint = "your choices are, \"run\" \"ignore him\" or...<shrug> I dunno guess\n";
// Ends in the prompt without a line break, since the second answer is read and echoed on that same
// screen line.
constexpr std::string_view kRun =
    "You run as fast as your legs can carry you...unfortunatly...\n"
    "you lost your legs somewhere.  So you only succeed in wiggling\n"
    "in abundance...and drawing more attention to yourself\n"
    "> ";
// Typed by the player, not printed by the scene, so it has no line break of its own; the tests
// append one.
constexpr std::string_view kSell = "say my name is Rufus Quibblenutter and I'd like to sell you a car!";
constexpr std::string_view kVolvo = "Ernie takes you up on the deal and buys a nice Volvo with reclining seats.\n";
constexpr std::string_view kIgnore =
    "you ignore the smelly bastard and continue on with your life\n"
    "NICE TRY!  You've now become part of his stash.\n";
constexpr std::string_view kDose =
    "Way to go...so far that is the only known way to avoid becoming pipe ash!\n"
    "Ernie staggers around and mumbles something about Pete...\n"
    "You see a pill of some sort on the ground\n";

TEST(ScenePortal, NinetyNineSilentEntriesThenTheAdventure) {
  // The single scripted line must survive the silent entries: had one of them read it, the
  // hundredth could not echo "?" below.
  GameRig rig("?\n");
  rig.st().user_name = "Bert";
  for (int entry = 1; entry <= 99; ++entry) {
    ScenePortal(rig.d());
    ASSERT_EQ(rig.Output(), "") << "entry " << entry;
    ASSERT_EQ(rig.st().portal_counter, entry);
  }
  ScenePortal(rig.d());
  EXPECT_EQ(rig.Output(), Room("Bert") + "?\n" + std::string(kHint) + std::string(kPortalEnding));
  EXPECT_EQ(rig.st().portal_counter, 0);
  // And it goes round again: the next entry is silent.
  rig.ClearOutput();
  ScenePortal(rig.d());
  EXPECT_EQ(rig.Output(), "");
  EXPECT_EQ(rig.st().portal_counter, 1);
}

TEST(ScenePortal, CounterFoldsBackAboveFiveHundred) {
  struct Case {
    std::int16_t before;
    std::int16_t after;
    bool plays;
  };
  // The count is stepped first and judged afterwards. 499 steps to 500 and stays, since folding to
  // 1 starts above 500. 99 steps to 100 and plays, -1 steps to 0 and plays too, and either way 0
  // is left behind.
  const Case cases[] = {
      {500, 1, false},  // 501 becomes 1
      {600, 1, false},
      {499, 500, false},
      {32767, -32768, false},  // the 16-bit count wraps; below 0 it just counts on
      {-1, 0, true},
      {99, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("counter " + std::to_string(c.before));
    GameRig rig("\n");
    rig.st().portal_counter = c.before;
    ScenePortal(rig.d());
    EXPECT_EQ(rig.st().portal_counter, c.after);
    EXPECT_EQ(rig.Output().empty(), !c.plays);
  }
}

TEST(ScenePortal, RepliesAreTestedInTableOrder) {
  struct Case {
    std::string input;
    std::string middle;  // what follows the room and the echo of the input
  };
  const std::string sell(kSell);
  // Matching is exact: a capital letter or one trailing blank is enough to miss, and then the room
  // and the echo are followed directly by the ending.
  const Case cases[] = {
      {"?\n", std::string(kHint)},
      {sell + "\n", std::string(kVolvo)},
      {"ignore him\n", std::string(kIgnore)},
      {"/dose Ernie\n", std::string(kDose)},
      // After "run" the later replies look at the second answer.
      {"run\nignore him\n", std::string(kRun) + "ignore him\n" + std::string(kIgnore)},
      {"run\n/dose Ernie\n", std::string(kRun) + "/dose Ernie\n" + std::string(kDose)},
      {"run\n" + sell + "\n", std::string(kRun) + sell + "\n" + std::string(kVolvo)},
      // "?" and "run" come first in the table: a second answer cannot reach them.
      {"run\n?\n", std::string(kRun) + "?\n"},
      {"run\nrun\n", std::string(kRun) + "run\n"},
      {"run\nnothing\n", std::string(kRun) + "nothing\n"},
      // Anything else matches nothing.
      {"Run\n", ""},
      {"ignore him \n", ""},
      {"Ignore him\n", ""},
      {"/dose ernie\n", ""},
      {"\n", ""},
      {"? \n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    GameRig rig(c.input);
    rig.st().user_name = "the Porcupine King";
    rig.st().portal_counter = 99;
    // Has to be ordinary talk, because after "run" the scene looks for commands in this field; a
    // command here would print extra text and empty it.
    rig.st().input_line = "left by the last scene";
    ScenePortal(rig.d());
    // Keeps the line break. When "run" is followed by "ignore him", this is just "run" and its
    // break; the echo of the second answer belongs to middle.
    const std::string first = c.input.substr(0, c.input.find('\n') + 1);
    EXPECT_EQ(rig.Output(), Room("the Porcupine King") + first + c.middle + std::string(kPortalEnding));
    // The replies are never kept anywhere.
    EXPECT_EQ(rig.st().input_line, "left by the last scene");
    for (int row = 0; row <= 40; ++row) EXPECT_EQ(rig.st().memory[row], "") << "row " << row;
  }
}

TEST(ScenePortal, IgnoringHimWaitsASecondBeforeTheVerdict) {
  GameRig rig("ignore him\n");
  rig.st().portal_counter = 99;
  const std::uint32_t start = rig.clock().NowMs();
  ScenePortal(rig.d());
  // One line read (one second) and the pause (one second).
  EXPECT_EQ(rig.clock().NowMs(), start + 2000);

  // Without the pause, one line read costs 1000 ms. Both rigs begin at the same default time, so
  // start from the first rig serves here too.
  GameRig other("?\n");
  other.st().portal_counter = 99;
  ScenePortal(other.d());
  EXPECT_EQ(other.clock().NowMs(), start + 1000);
}

TEST(ScenePortal, AfterRunTheCommandsLookAtThePreviousScenesLine) {
  {
    GameRig rig("run\nignore him\n");
    int row = 1;
    for (const auto& w : ActionWords()) rig.st().actions.Set(row++, w);
    rig.st().portal_counter = 99;
    rig.st().input_line = "/list";
    ScenePortal(rig.d());
    // The list stands between the echo of the second answer and its reply, so commands run after
    // the second read but before the later replies are tried.
    EXPECT_EQ(rig.Output(), Room("") + "run\n" + std::string(kRun) + "ignore him\n" + ListOutput() +
                                std::string(kIgnore) + std::string(kPortalEnding));
    EXPECT_EQ(rig.st().input_line, "");
  }
  {
    // The second answer itself is no command.
    GameRig rig("run\n/list\n");
    int row = 1;
    for (const auto& w : ActionWords()) rig.st().actions.Set(row++, w);
    rig.st().portal_counter = 99;
    rig.st().input_line = "just talk";
    ScenePortal(rig.d());
    EXPECT_EQ(rig.Output(), Room("") + "run\n" + std::string(kRun) + "/list\n" + std::string(kPortalEnding));
    EXPECT_EQ(rig.st().input_line, "just talk");
  }
  {
    // Without "run" the previous line is not looked at.
    GameRig rig("?\n");
    int row = 1;
    for (const auto& w : ActionWords()) rig.st().actions.Set(row++, w);
    rig.st().portal_counter = 99;
    rig.st().input_line = "/list";
    ScenePortal(rig.d());
    EXPECT_EQ(rig.Output(), Room("") + "?\n" + std::string(kHint) + std::string(kPortalEnding));
    EXPECT_EQ(rig.st().input_line, "/list");
  }
}

// ---------------------------------------------------------------- Ed


TEST(SceneEd, OneToThreeLinesOfTwoHalvesThenAnEmptyLine) {
  bool counts[4] = {};
  // Ten milliseconds a step, because the draws change with the hundredth of a second; this gives
  // 200 different starts.
  for (std::uint32_t ms = kNoon; ms < kNoon + 2000; ms += 10) {
    DrawsAt d(ms);
    const int count = d.Next(4, 1);
    counts[count] = true;
    std::string expected;
    for (int i = 0; i < count; ++i) {
      // Named variables fix the order of the two draws. Inside the concatenation below, the calls
      // could be evaluated either way round and pick the wrong halves.
      const int a = d.Next(6, 1);
      const int b = d.Next(6, 1);
      expected += "Ed: " + std::string(kEdFirst.at(static_cast<std::size_t>(a))) +
                  std::string(kEdSecond.at(static_cast<std::size_t>(b))) + " \n";
    }
    expected += "\n";
    SCOPED_TRACE("clock " + std::to_string(ms));
    GameRig rig({}, ms);
    rig.st().input_line = "no command";
    SceneEd(rig.d());
    ASSERT_EQ(rig.Output(), expected);
    ASSERT_EQ(rig.st().input_line, "no command");
  }
  EXPECT_TRUE(counts[1] && counts[2] && counts[3]);
  EXPECT_FALSE(counts[0]);
}

TEST(SceneEd, BothFirstRowsGiveMoofumIck) {
  // The first half draws 0, which is taken as row 1, while the second half draws 1 directly, so
  // both come from row 1.
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(4, 1) == 1 && d.Next(6) == 0 && d.Next(6) == 1; });
  GameRig rig({}, ms);
  SceneEd(rig.d());
  EXPECT_EQ(rig.Output(), "Ed: MOOFUMICK \n\n");
}

TEST(SceneEd, RefillsItsWordsAndRunsTheCommandsOnTheLastLine) {
  const std::uint32_t ms =
      FindClock([](DrawsAt& d) { return d.Next(4, 1) == 1 && d.Next(6, 1) == 5 && d.Next(6, 1) == 5; });
  GameRig rig({}, ms);
  int row = 1;
  for (const auto& w : ActionWords()) rig.st().actions.Set(row++, w);
  // Would show in the output if the scene used the table as it found it, since row 5 is the one
  // the chosen draws pick.
  rig.st().ed_first.Set(5, "SPOILED");
  rig.st().input_line = "/list";
  SceneEd(rig.d());
  EXPECT_EQ(rig.Output(), "Ed: !XOARRRRRRRRRR <LIKE A PIRATE> \n\n" + ListOutput());
  EXPECT_EQ(rig.st().input_line, "");
  EXPECT_EQ(rig.st().ed_first[5], "!XO");
  EXPECT_EQ(rig.st().ed_second[1], "ICK");
}

}  // namespace
}  // namespace morv::test
