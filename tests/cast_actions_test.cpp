/*
 * Runs the cast's actions on a rig whose clock is set in advance and checks the exact output,
 * state and time that result. The draws follow from the time of day, so a test searches for a
 * millisecond value that gives the wanted numbers, builds a GameRig at that value, sets actor and
 * action in its state, and makes the call. Expected names and nouns are worked out from the same
 * value, so search, rig and expectation must share it.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "cast/cast.h"
#include "support/actions.h"
#include "support/draws.h"
#include "support/harness.h"

namespace morv::test {
namespace {

// A time of day whose first draw makes DrawTarget pick `row`.
std::uint32_t ClockForTarget(int row, std::uint32_t from = kNoon) {
  // Next(10, 10) turns a draw of 0 into 10, so row 10 can be asked for but row 0 never matches; a
  // failed search records a test failure and returns `from`.
  return FindClock([row](DrawsAt& d) { return d.Next(10, 10) == row; }, from);
}

TEST(CastActions, EveryActionOnSeveralTargets) {
  // The user, a character with "HE"/"HIS", "SHE"/"HER", and the one whose pronouns are "IT"/"ITS".
  for (const ActionText& a : kActionTexts) {
    for (int row : {1, 3, 6, 10}) {
      SCOPED_TRACE("action " + std::to_string(a.number) + " on target row " + std::to_string(row));
      const std::uint32_t ms = ClockForTarget(row);
      GameRig rig({}, ms);
      rig.st().actor = "RALPH THE WONDER LLAMA";
      rig.st().action_number = static_cast<std::int16_t>(a.number);
      rig.st().dose_count = 7;
      CharacterAction(rig.d());

      // Worked out from the action number and the same ms as the rig's clock, not read back from
      // the state, so a wrong noun draw shows up in the output check below.
      const int noun = ActionNounRow(a.number, ms);
      EXPECT_EQ(rig.Output(), FillAction(a.text, "RALPH THE WONDER LLAMA", row, noun));
      EXPECT_EQ(rig.st().target, NameOf(row));
      EXPECT_EQ(rig.st().target_index, row);
      // The call uses up the pending action, so a second call would not print it again.
      EXPECT_EQ(rig.st().action_number, 0);
      if (a.number == 1 || a.number == 9) {
        EXPECT_EQ(rig.st().noun_index, noun);
      }
      // Only a dose that lands on the user counts: action 4 on row 1 takes 7 to 8, while action 4
      // on ETHEL (row 6) leaves 7.
      EXPECT_EQ(rig.st().dose_count, (a.number == 4 && row == 1) ? 8 : 7);
      EXPECT_EQ(rig.clock().NowMs(), ms + a.pause_ms);
    }
  }
}

TEST(CastActions, NounDrawsReachTheirEdgeRows) {
  // Action 1 takes a first draw of 0 as row 20; action 9 keeps it as row 0, which reads "IT".
  struct Case {
    int action;
    int modulus;
    int draw;
    int row;
    std::string noun;
  };
  // Rows 5 and 20 both read AIRPLANE, so the text alone cannot tell them apart; the noun_index
  // check does.
  const Case cases[] = {
      {1, 21, 0, 20, "AIRPLANE"},
      {1, 21, 20, 20, "AIRPLANE"},
      {1, 21, 5, 5, "AIRPLANE"},
      {1, 21, 19, 19, "PLASTIC SPOON"},
      {9, 20, 0, 0, "IT"},
      {9, 20, 19, 19, "PLASTIC SPOON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.action) + " draw " + std::to_string(c.draw));
    const std::uint32_t ms = FindClock([&](DrawsAt& d) { return d.Next(c.modulus) == c.draw; });
    // A fresh DrawsAt, because the target comes from the first number of the sequence, just as the
    // noun does.
    const std::string target = NameOf(DrawsAt(ms).Next(10, 10));
    GameRig rig({}, ms);
    rig.st().actor = "ED";
    rig.st().action_number = static_cast<std::int16_t>(c.action);
    CharacterAction(rig.d());
    EXPECT_EQ(rig.st().noun_index, c.row);
    const std::string first_line = c.action == 1
                                       ? "ED is beating " + target + " very senseless with a " + c.noun + ". \n"
                                       : "ED is singing about a " + c.noun + ", and has a terrible voice.\n";
    // Only the opening line is compared, since the noun under test stands there.
    EXPECT_EQ(rig.Output().substr(0, first_line.size()), first_line);
  }
}

TEST(CastActions, AcidFlashLeavesTheTextOnABlankGreenOnBlackScreen) {
  const std::uint32_t ms = ClockForTarget(5);
  GameRig rig({}, ms);
  rig.con().Write("something that was on the screen");
  rig.con().WriteLine();
  rig.st().actor = "JEB";
  rig.st().action_number = 4;
  CharacterAction(rig.d());
  const ScreenModel& s = rig.screen();
  EXPECT_EQ(s.RowText(1), "JEB has just dosed JEB. JEB appears to be chasing kitties with a mallet.");
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.RowText(row), "") << "row " << row;
  EXPECT_EQ(s.fg(), 2);
  EXPECT_EQ(s.bg(), 0);
  EXPECT_EQ(s.At(1, 1).fg, 2);
  EXPECT_EQ(s.At(80, 25).bg, 0);
  // The target is row 5, JEB, not the user, so the count stays at 0.
  EXPECT_EQ(rig.st().dose_count, 0);
}

TEST(CastActions, NoActionPendingPrintsNothingButDrawsATarget) {
  const std::uint32_t ms = ClockForTarget(7);
  GameRig rig({}, ms);
  // SANTA is row 8, so the RALPH expected below can only come from a new draw of row 7.
  rig.st().target = "SANTA";
  rig.st().actor = "MORV";
  // A damaged Targets row is repaired by the draw.
  rig.st().targets.Slot(7)->name = "NOBODY";
  CharacterAction(rig.d());
  EXPECT_EQ(rig.Output(), "");
  EXPECT_EQ(rig.st().target, "RALPH");
  EXPECT_EQ(rig.st().target_index, 7);
  EXPECT_EQ(rig.st().action_number, 0);
  EXPECT_EQ(rig.clock().NowMs(), ms);
}

TEST(CastActions, DrawTargetTakesZeroAsTheLastRow) {
  for (int row = 1; row <= 10; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    GameRig rig({}, ClockForTarget(row));
    DrawTarget(rig.d());
    EXPECT_EQ(rig.st().target_index, row);
    EXPECT_EQ(rig.st().target, NameOf(row));
    EXPECT_EQ(rig.st().targets[row].subject, kWho.at(static_cast<std::size_t>(row)).subject);
    EXPECT_EQ(rig.st().targets[row].possessive, kWho.at(static_cast<std::size_t>(row)).possessive);
  }
}


TEST(CastActions, RandomActorActionDrawsActorActionAndTargetFromOneSequence) {
  // Over many hundredths: the actor is the first draw, the action the second,
  // and the target comes from the same first number, since DrawTarget reseeds
  // in the same hundredth.
  std::set<int> actors;
  std::set<int> actions;
  // Steps of 10 ms give each round its own hundredth, and so its own seed: 400 rounds in all.
  for (std::uint32_t ms = kNoon; ms < kNoon + 4000; ms += 10) {
    DrawsAt d(ms);
    const int a = d.Next(7);
    const int b = d.Next(20);
    const int row = DrawsAt(ms).Next(10, 10);
    actors.insert(a);
    actions.insert(b);

    // A new rig each round keeps target, output and clock from carrying over.
    GameRig rig({}, ms);
    RandomActorAction(rig.d());
    SCOPED_TRACE("clock " + std::to_string(ms) + " actor " + std::to_string(a) + " action " + std::to_string(b));
    ASSERT_EQ(rig.st().actor_index, a);
    ASSERT_EQ(rig.st().actor, kActor.at(static_cast<std::size_t>(a)));
    ASSERT_EQ(rig.st().target, NameOf(row));
    ASSERT_EQ(rig.st().action_number, 0);
    const std::string out = rig.Output();
    if (b == 0) {
      ASSERT_EQ(out, "");
    } else {
      // Action numbers start at 1 and the array at 0, so action 20 - 1 = 19 sits at index 18; a
      // draw of 0 means no action and never gets here.
      const ActionText& t = kActionTexts[b - 1];
      ASSERT_EQ(t.number, b);
      ASSERT_EQ(out, FillAction(t.text, kActor.at(static_cast<std::size_t>(a)), row, ActionNounRow(b, ms)));
    }
  }
  // Shows that the rounds really met actors 0 to 6 and actions 0 to 19, so no case passed merely
  // by not coming up.
  EXPECT_EQ(actors.size(), 7U);
  EXPECT_EQ(actions.size(), 20U);
}

TEST(CastActions, RandomActorActionDosingTheUserCounts) {
  // Actor and target share the first number, so the acid action lands on the
  // user only for some actors; when it does, the dose counts.
  const std::uint32_t ms = FindClock([](DrawsAt& d) {
    d.Next(7);
    // By now d has given two numbers; Again() starts over, so the target test sees the first
    // number, the one that also chose the actor.
    return d.Next(20) == 4 && d.Again().Next(10, 10) == 1;
  });
  const int actor = DrawsAt(ms).Next(7);
  GameRig rig({}, ms);
  rig.st().dose_count = 20;
  RandomActorAction(rig.d());
  EXPECT_EQ(rig.Output(), std::string(kActor.at(static_cast<std::size_t>(actor))) +
                              " has just dosed YOU. YOU appear to be chasing kitties with a mallet.\n");
  EXPECT_EQ(rig.st().dose_count, 21);
  EXPECT_EQ(rig.clock().NowMs(), ms + 840);
}

}  // namespace
}  // namespace morv::test
