/*
 * Runs the talking scenes of the cast one at a time and checks what they print, what they store
 * and how far they move the clock. A typical test searches for a start time whose random draws
 * meet a condition, builds a rig at that time and replays the draws in the scene's order to work
 * out the expected text. State set beforehand, such as turn, target and last line, decides where a
 * reply is kept and who answers. Reading a line costs one second, so an unmoved clock shows that
 * nothing was read.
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

// Fills rows first..last of a table with prefix + row number.
template <typename T>
void Number(T& table, int first, int last, const std::string& prefix) {
  for (int row = first; row <= last; ++row) table.Set(row, prefix + std::to_string(row));
}

// Puts the same text in rows first to last, both included. Expected output then no longer depends
// on which row of that table is drawn, and the length of a sentence can be set exactly.
template <typename T>
void Uniform(T& table, int first, int last, const std::string& text) {
  for (int row = first; row <= last; ++row) table.Set(row, text);
}

// ---------------------------------------------------------------- Pete's antics


TEST(ScenePeteAntics, EachMoveWithItsNounAndNoQuestion) {
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE("v " + std::to_string(v));
    const std::uint32_t ms = FindClock([&](DrawsAt& d) {
      if (d.Next(6) != v) return false;
      // Thrown away here but still drawn: move, noun and question come from one sequence, so
      // leaving this out would test the second number in place of the third. A third draw of 1
      // makes Pete ask.
      d.Next(21);
      return d.Next(26) != 1;
    });
    DrawsAt d(ms);
    d.Next(6);
    // The second argument of Next is what a drawn 0 turns into, so the noun row lies in 1..20 and
    // 0 becomes 20.
    const int n = d.Next(21, 20);
    // Waiting input that must stay unread. It would show up in the output, and a read would move
    // the clock by a second.
    GameRig rig("never read\n", ms);
    rig.st().input_line = "left by the last scene";
    rig.st().turn = 6;
    ScenePeteAntics(rig.d());
    EXPECT_EQ(rig.Output(), std::string(kPeteMoves.at(static_cast<std::size_t>(v))) + Noun(n) + "\n");
    EXPECT_EQ(rig.st().input_line, "left by the last scene");
    EXPECT_EQ(rig.st().memory[6], "");
    EXPECT_EQ(rig.clock().NowMs(), ms);
  }
}

TEST(ScenePeteAntics, NounDrawOfZeroIsTheLastRow) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) {
    d.Next(6);
    return d.Next(21) == 0 && d.Next(26) != 1;
  });
  const int v = DrawsAt(ms).Next(6);
  GameRig rig({}, ms);
  ScenePeteAntics(rig.d());
  EXPECT_EQ(rig.Output(), std::string(kPeteMoves.at(static_cast<std::size_t>(v))) + "AIRPLANE\n");
}

struct AskCase {
  std::int16_t scratch_before;
  std::int16_t scratch_after;
  int second_row;  // where the second copy lands; 0 for none
};

TEST(ScenePeteAntics, WhenPeteAsksTheReplyGoesToTurnAndTheRotatingRow) {
  // The index is stepped before it is used. 13 becomes 14 and row 14 gets the copy; 41 becomes 42
  // and starts over at 1; 40 becomes 41, which still stands as an index although Memory ends at
  // row 40, so no second copy is made.
  const AskCase cases[] = {
      {13, 14, 14},  // as the old man's draw may leave it
      {0, 1, 1},
      {41, 1, 1},  // past the end it starts over at row 1
      {40, 41, 0},  // 41 lies past Memory: nothing is kept there
      {9, 10, 10},
  };
  const std::uint32_t ms = FindClock([](DrawsAt& d) {
    d.Next(6);
    d.Next(21);
    return d.Next(26) == 1;
  });
  DrawsAt d(ms);
  const int v = d.Next(6);
  const int n = d.Next(21, 20);
  for (const AskCase& c : cases) {
    SCOPED_TRACE("scratch " + std::to_string(c.scratch_before));
    GameRig rig("hello there sir\n", ms);
    rig.st().turn = 6;
    rig.st().scratch_index = c.scratch_before;
    ScenePeteAntics(rig.d());
    EXPECT_EQ(rig.Output(), std::string(kPeteMoves.at(static_cast<std::size_t>(v))) + Noun(n) + "\n" +
                                std::string(kPeteSparesDrugs) + "> hello there sir\n");
    EXPECT_EQ(rig.st().scratch_index, c.scratch_after);
    EXPECT_EQ(rig.st().memory[6], "hello there sir");
    EXPECT_EQ(rig.st().input_line, "hello there sir");
    for (int row = 1; row <= 40; ++row) {
      if (row == 6) continue;
      // Analysis leaves the last word in rows 1..21; the line stays only in the
      // copies and in its length row 15, which learning it once more wrote again.
      if (row == c.second_row || row == 15) {
        EXPECT_EQ(rig.st().memory[row], "hello there sir") << "row " << row;
      } else {
        EXPECT_NE(rig.st().memory[row], "hello there sir") << "row " << row;
      }
    }
  }
}

TEST(ScenePeteAntics, ACommandReplyIsLearnedAgainAsDots) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) {
    d.Next(6);
    d.Next(21);
    return d.Next(26) == 1;
  });
  GameRig rig("/list\n", ms);
  SetActions(rig.st());
  rig.st().turn = 8;
  rig.st().scratch_index = 29;
  ScenePeteAntics(rig.d());
  // The move and the noun depend on the time found, so just the question and what follows it are
  // searched for. The list printed straight after the echo shows that the command ran on the
  // reply.
  const std::string out = rig.Output();
  EXPECT_NE(out.find(std::string(kPeteSparesDrugs) + "> /list\n" + ListOutput()), std::string::npos) << out;
  // The command empties the line; learning it once more turns it into "...".
  EXPECT_EQ(rig.st().memory[8], "...");
  EXPECT_EQ(rig.st().memory[30], "...");
}

// ---------------------------------------------------------------- the old man

std::string Ralph(int row) {
  // Rows 1 to 5 keep Ralph silent. From row 6 on he speaks the row's text, which is VERN6 for row
  // 6 as long as the test has filled verns with that prefix.
  if (row <= 5) return {};
  return std::string(kRalphSays) + "VERN" + std::to_string(row) + "\n";
}

TEST(SceneOldMan, SilentOldManStillAnalysesTheLastLineAndRalphMaySpeak) {
  for (bool ralph_speaks : {true, false}) {
    SCOPED_TRACE(ralph_speaks ? "Ralph speaks" : "Ralph is silent");
    // Both draws start from the same first number (two Reseeds in one hundredth).
    const std::uint32_t ms = FindClock([&](DrawsAt& d) {
      // Again starts over at the first number, so one number decides both things: it must be even
      // for silence, and its remainder by 14, with 0 counted as 1, picks Ralph's row. A first
      // number of 20 gives silence and row 6, so Ralph speaks.
      return d.Next(2) == 0 && (d.Again().Next(14, 1) > 5) == ralph_speaks;
    });
    const int ralph = DrawsAt(ms).Next(14, 1);
    GameRig rig("never read\n", ms);
    Number(rig.st().verns, 1, 20, "VERN");
    // A silent old man draws no new target, so the "!" at the end of the last line brings the jibe
    // for ED, who is still the target afterwards.
    rig.st().target = "ED";
    rig.st().input_line = "hey there!";
    rig.st().turn = 2;
    SceneOldMan(rig.d());
    // The line ending in "!" draws its reply once more.
    EXPECT_EQ(rig.Output(), Jibe("ED") + Ralph(ralph));
    EXPECT_EQ(rig.st().memory[2], "hey there!");
    EXPECT_EQ(rig.st().scratch_index, ralph);
    EXPECT_EQ(rig.st().target, "ED");
    EXPECT_EQ(rig.clock().NowMs(), ms);
  }
}

TEST(SceneOldMan, RalphSpeaksFromRowSixOn) {
  for (int row : {1, 2, 3, 4, 5, 6, 7, 12, 13}) {
    SCOPED_TRACE("row " + std::to_string(row));
    // A silent old man keeps the Ralph draw in the same hundredth; a speaking
    // one moves it a second on.
    const std::uint32_t ms = FindClock([&](DrawsAt& d) {
      // Speaking includes a pause of one second, after which Ralph's row is drawn from the new
      // time. The same row is wanted in both cases, but the time to draw from differs.
      const std::uint32_t ralph_at = d.Next(2) == 1 ? d.ms() + 1000 : d.ms();
      return DrawsAt(ralph_at).Next(14, 1) == row;
    });
    GameRig rig({}, ms);
    Number(rig.st().verns, 1, 20, "VERN");
    rig.st().input_line = "quiet now";
    SceneOldMan(rig.d());
    const std::string out = rig.Output();
    EXPECT_EQ(rig.st().scratch_index, row);
    const std::string ralph = Ralph(row);
    if (ralph.empty()) {
      EXPECT_EQ(out.find("Ralph"), std::string::npos) << out;
    } else {
      ASSERT_GE(out.size(), ralph.size());
      // Compares the tail alone, since the text before it depends on whether the old man spoke at
      // the time found.
      EXPECT_EQ(out.substr(out.size() - ralph.size()), ralph);
    }
  }
}

TEST(SceneOldMan, SpeakingOldManWaitsASecondAtAPromptThatReadsNothing) {
  for (bool ralph_speaks : {true, false}) {
    SCOPED_TRACE(ralph_speaks ? "Ralph speaks" : "Ralph is silent");
    // After the second of pauses the target and Ralph's row come from a new
    // time; the user as target would turn the jibe into another's, so skip it.
    const std::uint32_t at = FindClock([&](DrawsAt& d) {
      if (d.Next(2) != 1) return false;
      DrawsAt later(d.ms() + 1000);
      return later.Next(10, 10) != 1 && (later.Again().Next(14, 1) > 5) == ralph_speaks;
    });
    const int target = DrawsAt(at + 1000).Next(10, 10);
    const int ralph = DrawsAt(at + 1000).Next(14, 1);
    GameRig rig("never read\n", at);
    Number(rig.st().verns, 1, 20, "VERN");
    rig.st().target = "ED";
    rig.st().input_line = "hey there!";
    rig.st().turn = 18;
    SceneOldMan(rig.d());
    // The reply continues the prompt's screen line.
    EXPECT_EQ(rig.Output(), std::string(kOldMan) + Jibe(NameOf(target)) + Ralph(ralph));
    EXPECT_EQ(rig.st().target, NameOf(target));
    EXPECT_EQ(rig.st().memory[18], "hey there!");
    EXPECT_EQ(rig.st().input_line, "hey there!");
    EXPECT_EQ(rig.st().scratch_index, ralph);
    EXPECT_EQ(rig.st().action_number, 0);
    EXPECT_EQ(rig.clock().NowMs(), at + 1000);
    EXPECT_EQ(rig.screen().RowText(3).substr(0, 2), "> ");
  }
}

// ---------------------------------------------------------------- Jeb

TEST(SceneJeb, QuotesAMemoryRowAndAMaggotRowTiedByTheClock) {
  // m and g come from the same first number: g is m's last digit, 0 taken as 1.
  struct Case {
    int first_mod_40;
    int m;
    int g;
  };
  // One number serves both draws. 10 divides 40, so a remainder of 27 by 40 means 7 by 10: memory
  // row 27 and maggot row 7. 30 gives row 30 and digit 0, which counts as 1.
  const Case cases[] = {{0, 1, 1}, {27, 27, 7}, {30, 30, 1}, {39, 39, 9}, {1, 1, 1}, {12, 12, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("draw " + std::to_string(c.first_mod_40));
    const std::uint32_t ms = FindClock([&](DrawsAt& d) { return d.Next(40) == c.first_mod_40; });
    GameRig rig("nothing much\n", ms);
    Number(rig.st().memory, 0, 40, "LINE ");
    Number(rig.st().maggot, 1, 20, "WORD");
    rig.st().turn = 4;
    SceneJeb(rig.d());
    EXPECT_EQ(rig.Output(), "JEB: LINE " + std::to_string(c.m) + " WORD" + std::to_string(c.g) +
                                "\n"
                                ">nothing much\n");
    EXPECT_EQ(rig.st().memory[4], "nothing much");
    EXPECT_EQ(rig.st().input_line, "nothing much");
    EXPECT_EQ(rig.clock().NowMs(), ms + 1000);
  }
}

TEST(SceneJeb, EmptyAndFullRowsAreWrittenAsTheyStand) {
  // 23 quotes memory row 23 and maggot row 3. The first block leaves the memory row empty, which
  // gives two blanks before WORD.
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(40) == 23; });
  const std::string full(255, 'x');
  {
    GameRig rig("ok\n", ms);
    rig.st().maggot.Set(3, "WORD");
    SceneJeb(rig.d());
    EXPECT_EQ(rig.Output(), "JEB:  WORD\n>ok\n");
  }
  {
    GameRig rig("ok\n", ms);
    rig.st().memory.Set(23, full);
    SceneJeb(rig.d());
    // The full 255 characters appear although the label and the closing blank make the line longer
    // than that: nothing is cut here, unlike in Morv's quote.
    EXPECT_EQ(rig.Output(), "JEB: " + full + " \n>ok\n");
  }
}

TEST(SceneJeb, ACommandReplyRunsOnceAndIsKeptAsDots) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(40) == 5; });
  GameRig rig("/list\n", ms);
  SetActions(rig.st());
  rig.st().turn = 10;
  SceneJeb(rig.d());
  // Both quoted rows are empty, so just blanks remain of them. The list is printed once although
  // Jeb learns the reply twice, because the first pass empties the line and the second turns that
  // into dots.
  EXPECT_EQ(rig.Output(), "JEB:  \n>/list\n" + ListOutput());
  EXPECT_EQ(rig.st().memory[10], "...");
}

TEST(SceneJeb, TurnZeroFillsMemoryRowZero) {
  GameRig rig("row zero\n");
  rig.st().turn = 0;
  SceneJeb(rig.d());
  EXPECT_EQ(rig.st().memory[0], "row zero");
}

// ---------------------------------------------------------------- Morv's quote

TEST(SceneMorvQuote, QuotesRowQOfMemoryAndNounsAndLearnsTheWholeLine) {
  for (int first : {0, 1, 7, 12, 19}) {
    SCOPED_TRACE("draw " + std::to_string(first));
    // A drawn 0 quotes row 1, the same as a drawn 1; one row number serves both the memory line
    // and the noun.
    const int q = first == 0 ? 1 : first;
    const std::uint32_t ms = FindClock([&](DrawsAt& d) { return d.Next(20) == first; });
    GameRig rig("fine thanks\n", ms);
    // The double and the trailing blank are there to show that the row is quoted and stored in
    // maggot unchanged, not put together again from words.
    for (int row = 1; row <= 20; ++row) rig.st().memory.Set(row, "a line  of row " + std::to_string(row) + " ");
    rig.st().input_line = "well then";
    rig.st().turn = 14;
    SceneMorvQuote(rig.d());
    const std::string quoted = "a line  of row " + std::to_string(q) + " ";
    EXPECT_EQ(rig.Output(), "MORV: " + quoted + "..." + Noun(q) + "\n> fine thanks\n");
    EXPECT_EQ(rig.st().maggot[q], quoted);
    EXPECT_EQ(rig.st().memory[14], "fine thanks");
  }
}

TEST(SceneMorvQuote, AnalysesThePreviousLineBeforeThePrompt) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(20) == 3; });
  GameRig rig("fine thanks\n", ms);
  rig.st().memory.Set(3, "OLD");
  rig.st().target = "JEB";
  rig.st().input_line = "stop it!";
  rig.st().turn = 16;
  SceneMorvQuote(rig.d());
  EXPECT_EQ(rig.Output(), "MORV: OLD...ROCK\n" + Jibe("JEB") + "> fine thanks\n");
  EXPECT_EQ(rig.st().memory[16], "fine thanks");
}

TEST(SceneMorvQuote, TheTypedReplyGetsTheAnalysisAlone) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(20) == 2; });
  GameRig rig("/list\n", ms);
  SetActions(rig.st());
  rig.st().input_line = "/list";
  rig.st().turn = 8;
  SceneMorvQuote(rig.d());
  EXPECT_EQ(rig.Output(), "MORV: ...CAN\n" + ListOutput() + "> /list\n" + ListOutput());
  // No second learning: the command left the line empty, and so it is kept.
  EXPECT_EQ(rig.st().memory[8], "");
  EXPECT_EQ(rig.st().maggot[2], "");
}

TEST(SceneMorvQuote, TheAssembledLineKeepsAtMost255Characters) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(20) == 9; });
  GameRig rig("ok\n", ms);
  const std::string full(255, 'q');
  rig.st().memory.Set(9, full);
  SceneMorvQuote(rig.d());
  // The label takes 6 of the 255 characters, which leaves 249 for the quote; the dots and the noun
  // fall off the end. The stored copy comes from the row itself and keeps its 255.
  EXPECT_EQ(rig.Output(), "MORV: " + full.substr(0, 249) + "\n> ok\n");
  EXPECT_EQ(rig.st().maggot[9], full);
}

// ---------------------------------------------------------------- Stan

TEST(SceneStan, SilentUnlessTheDrawIsFour) {
  // Both ends of the range 0..18 and the two neighbours of 4.
  for (int s : {0, 3, 5, 18}) {
    SCOPED_TRACE("draw " + std::to_string(s));
    const std::uint32_t ms = FindClock([&](DrawsAt& d) { return d.Next(19) == s; });
    GameRig rig("never read\n", ms);
    rig.st().user_name = "Bert";
    rig.st().input_line = "left behind";
    rig.st().turn = 9;
    SceneStan(rig.d());
    EXPECT_EQ(rig.Output(), "");
    EXPECT_EQ(rig.st().input_line, "left behind");
    EXPECT_EQ(rig.st().memory[4], "");
    EXPECT_EQ(rig.clock().NowMs(), ms);
  }
}

TEST(SceneStan, ScoldsTheUserAndKeepsTheReplyInRowFour) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(19) == 4; });
  // Stan's row is fixed, so the turn must make no difference. Turn 4 names the same row and is
  // therefore left out of the last check.
  for (int turn : {9, 0, 4}) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    GameRig rig("sorry stan\n", ms);
    rig.st().user_name = "the Porcupine King";
    rig.st().turn = static_cast<std::int16_t>(turn);
    SceneStan(rig.d());
    EXPECT_EQ(rig.Output(),
              std::string(kStanBeforeName) + "the Porcupine King" + std::string(kStanAfterName) + "> sorry stan\n");
    EXPECT_EQ(rig.st().memory[4], "sorry stan");
    EXPECT_EQ(rig.st().maggot[4], "sorry stan");
    if (turn != 4) {
      EXPECT_NE(rig.st().memory[turn], "sorry stan");
    }
  }
}

// ---------------------------------------------------------------- Pete and drugs

TEST(ScenePeteDrugs, AnswersYesAndNoExactlyAndKeepsTheLastReply) {
  struct Case {
    std::string input;
    std::string after;  // what follows the first reply's echo
    std::string kept;
  };
  // Exactly "yes" ends the scene after one answer, and exactly "no" asks for a second line, which
  // replaces the first as the one kept. A second "no" is not answered again. Other spellings, or a
  // blank or full stop added, get no answer but are still kept as typed.
  const Case cases[] = {
      {"yes\n", "PETE: I lOoVVve yOou...vEEery mucCCh\n", "yes"},
      {"no\nmaybe later\n", "PETE: CAn i haVVVE YOUR underWEAAR THEn??\n> maybe later\n", "maybe later"},
      {"no\nno\n", "PETE: CAn i haVVVE YOUR underWEAAR THEn??\n> no\n", "no"},
      {"Yes\n", "", "Yes"},
      {"yes \n", "", "yes "},
      {"yes.\n", "", "yes."},
      {"NO\n", "", "NO"},
      {"no \n", "", "no "},
      {"nope\n", "", "nope"},
      // The second reply is not analysed: its "!" draws nothing.
      {"no\nhey!\n", "PETE: CAn i haVVVE YOUR underWEAAR THEn??\n> hey!\n", "hey!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    GameRig rig(c.input);
    // If the second reply were analysed, "hey!" would print a jibe with this name.
    rig.st().target = "ED";
    rig.st().turn = 3;
    ScenePeteDrugs(rig.d());
    const std::string first = c.input.substr(0, c.input.find('\n') + 1);
    EXPECT_EQ(rig.Output(), std::string(kPeteAsks) + first + c.after);
    EXPECT_EQ(rig.st().memory[3], c.kept);
    EXPECT_EQ(rig.st().verns[3], c.kept);
    EXPECT_EQ(rig.st().input_line, c.kept);
  }
}

TEST(ScenePeteDrugs, ACommandAsTheSecondReplyRunsAndIsKeptAsDots) {
  GameRig rig("no\n/list\n");
  SetActions(rig.st());
  rig.st().turn = 5;
  ScenePeteDrugs(rig.d());
  // The second reply skips the analysis but not the commands: the list still prints, and the
  // emptied line is then kept as dots in both tables.
  EXPECT_EQ(rig.Output(),
            std::string(kPeteAsks) + "no\nPETE: CAn i haVVVE YOUR underWEAAR THEn??\n> /list\n" + ListOutput());
  EXPECT_EQ(rig.st().memory[5], "...");
  EXPECT_EQ(rig.st().verns[5], "...");
}

TEST(ScenePeteDrugs, TurnZeroKeepsTheReplyInMemoryRowZeroOnly) {
  GameRig rig("sure\n");
  // Known text in each row, so that a reply written to any of them would be noticed. Turn 0 must
  // not be mapped onto one of the rows 1..20.
  Number(rig.st().verns, 1, 20, "VERN");
  rig.st().turn = 0;
  ScenePeteDrugs(rig.d());
  EXPECT_EQ(rig.st().memory[0], "sure");
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(rig.st().verns[row], "VERN" + std::to_string(row));
  EXPECT_EQ(rig.st().nouns[20].modifier, "EXPOSE ALL OF THE");
}

// ---------------------------------------------------------------- the rambling sentence

// Both sentences end in the drawn modifier and noun.
template <class Draws>
std::string ModifierNoun(const Draws& x) {
  return Modifier(x.modifier_row) + " " + Noun(x.noun_row);
}

// The rows the rambling sentence draws, in the order it draws them.
struct RambleDraws {
  // Values are assigned by position, so the field order must stay the draw order. It is not the
  // printed order: nord is drawn fourth but printed second, and the noun is drawn third but
  // printed last.
  int maggot_row, verns_row, noun_row, nord_row, modifier_row;
};
RambleDraws RambleAt(std::uint32_t ms) {
  DrawsAt d(ms);
  // A braced list is evaluated left to right: the draws come in this order.
  return {d.Next(20, 1), d.Next(20, 1), d.Next(20, 1), d.Next(20, 20), d.Next(20, 1)};
}

TEST(SceneRamble, AssemblesFiveRowsInDrawOrder) {
  // Many hundredths, so that every draw meets its 0.
  bool zero[5] = {};
  for (std::uint32_t ms = kNoon; ms < kNoon + 3000; ms += 10) {
    const RambleDraws x = RambleAt(ms);
    {
      DrawsAt d(ms);
      for (bool& z : zero) z = z || d.Next(20) == 0;
    }
    SCOPED_TRACE("clock " + std::to_string(ms));
    GameRig rig("uh huh\n", ms);
    Number(rig.st().maggot, 1, 20, "G");
    Number(rig.st().nord, 1, 20, "O");
    Number(rig.st().verns, 1, 20, "R");
    rig.st().target = "ED";
    rig.st().actor_index = 3;
    rig.st().turn = 7;
    SceneRamble(rig.d());
    const std::string line = "G" + std::to_string(x.maggot_row) + " O" + std::to_string(x.nord_row) + " R" +
                             std::to_string(x.verns_row) + " " + ModifierNoun(x) + ".";
    ASSERT_EQ(rig.Output(), "ED: " + line + "\n> uh huh\n");
    ASSERT_EQ(rig.st().memory[7], "uh huh");
    ASSERT_EQ(rig.st().maggot[7], "uh huh");
  }
  for (bool z : zero) EXPECT_TRUE(z);
}

TEST(SceneRamble, TheLabelIsMorvForActorOneElseTheTarget) {
  struct Case {
    std::string target;
    std::int16_t actor;
    bool redraw_gives_user;
    std::string label;  // "" for the name of the drawn target
  };
  // A target of YOU is replaced by a new draw, which lands on YOU again when it gives 1. Actor 1
  // takes the label Morv, yet the target is redrawn all the same, as the last row and the check on
  // target show.
  const Case cases[] = {
      {"ED", 1, false, "Morv: "},     {"ED", 0, false, "ED: "},     {"\"GOD\"", 6, false, "\"GOD\": "},
      {"YOU", 3, false, ""},         {"YOU", 3, true, "YOU: "},   {"YOU", 1, false, "Morv: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " actor " + std::to_string(c.actor));
    const std::uint32_t ms =
        FindClock([&](DrawsAt& d) { return (d.Next(10, 10) == 1) == c.redraw_gives_user; });
    const int redrawn = DrawsAt(ms).Next(10, 10);
    // The new target and the sentence both draw from the start of the sequence for this time, so
    // the rows are worked out from ms as if no target had been drawn.
    const RambleDraws x = RambleAt(ms);
    GameRig rig("uh huh\n", ms);
    Uniform(rig.st().maggot, 1, 20, "ZAP");
    Uniform(rig.st().nord, 1, 20, "ZIP");
    Uniform(rig.st().verns, 1, 20, "ZOOM");
    rig.st().target = c.target;
    rig.st().actor_index = c.actor;
    rig.st().turn = 1;
    SceneRamble(rig.d());
    const std::string label = c.label.empty() ? NameOf(redrawn) + ": " : c.label;
    EXPECT_EQ(rig.Output(), label + "ZAP ZIP ZOOM " + ModifierNoun(x) + ".\n> uh huh\n");
    EXPECT_EQ(rig.st().target, c.target == "YOU" ? NameOf(redrawn) : c.target);
  }
}

TEST(SceneRamble, LineOf119IsKeptAnd120IsReplaced) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(11) <= 7; });
  const RambleDraws x = RambleAt(ms);
  const int answer = DrawsAt(ms).Next(11);
  // The sentence without its opening word: " ZIP ZOOM " + modifier + " " + noun + ".".
  const std::string rest = " ZIP ZOOM " + ModifierNoun(x) + ".";
  struct Case {
    std::string opening;
    std::string printed;
    std::string reply;  // what analysing the printed line draws
  };
  // Pads the opening word so that the whole sentence has exactly 119 characters; the next one has
  // 120 and crosses the limit.
  const std::string fits(119 - rest.size(), 'Z');
  const std::string too_long(120 - rest.size(), 'Z');
  const std::string wow = "PETE: WOOOOoooOW I CaANn SEE My LIveRRR!";
  // The last mark decides the reaction: the replacement ends in "!" and draws a jibe, an opening
  // of WHAT or HAVE YOU EVER adds "..?" and draws an answer, a plain full stop draws nothing. The
  // opening must match exactly, in capitals and without a trailing blank.
  const Case cases[] = {
      {fits, fits + rest, ""},
      {too_long, wow, Jibe("ED")},
      {"WHAT", "WHAT" + rest + "..?", Answer("ED", answer)},
      {"HAVE YOU EVER", "HAVE YOU EVER" + rest + "..?", Answer("ED", answer)},
      {"what", "what" + rest, ""},
      {"WHAT ", "WHAT " + rest, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opening);
    GameRig rig("uh huh\n", ms);
    Uniform(rig.st().maggot, 1, 20, c.opening);
    Uniform(rig.st().nord, 1, 20, "ZIP");
    Uniform(rig.st().verns, 1, 20, "ZOOM");
    rig.st().target = "ED";
    rig.st().turn = 11;
    SceneRamble(rig.d());
    EXPECT_EQ(rig.Output(), "ED: " + c.printed + "\n" + c.reply + "> uh huh\n");
  }
}

TEST(SceneRamble, OverlongLineOpeningWithWhatStillAsks) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(11) <= 7; });
  const int answer = DrawsAt(ms).Next(11);
  GameRig rig("uh huh\n", ms);
  Uniform(rig.st().maggot, 1, 20, "WHAT");
  // 200 characters push the sentence over the limit and it is replaced. The opening is judged by
  // the drawn row, not by the text now shown, so "..?" is still added and the line is answered as
  // a question.
  Uniform(rig.st().nord, 1, 20, std::string(200, 'N'));
  rig.st().target = "KITE MAN";
  rig.st().turn = 13;
  SceneRamble(rig.d());
  EXPECT_EQ(rig.Output(),
            "KITE MAN: PETE: WOOOOoooOW I CaANn SEE My LIveRRR!..?\n" + Answer("KITE MAN", answer) + "> uh huh\n");
}

TEST(SceneRamble, TheSentenceIsLearnedAndTheReplyGoesThroughEverything) {
  const std::uint32_t ms = FindClock([](DrawsAt&) { return true; });
  const RambleDraws x = RambleAt(ms);
  GameRig rig("/list\n", ms);
  SetActions(rig.st());
  Uniform(rig.st().maggot, 1, 20, "ZAP");
  Uniform(rig.st().nord, 1, 20, "ZIP");
  Uniform(rig.st().verns, 1, 20, "ZOOM");
  rig.st().target = "ED";
  rig.st().turn = 19;
  SceneRamble(rig.d());
  const std::string line = "ZAP ZIP ZOOM " + ModifierNoun(x) + ".";
  EXPECT_EQ(rig.Output(), "ED: " + line + "\n> /list\n" + ListOutput());
  EXPECT_EQ(rig.st().memory[19], "...");
  EXPECT_EQ(rig.st().maggot[19], "...");
  // The sentence itself was learned: its length row, past the rows that
  // analysis overwrites, holds it.
  ASSERT_GE(line.size(), 22U);
  // Outside 22..40 the check below would mean nothing: rows up to 21 are overwritten with words,
  // and Memory ends at row 40.
  ASSERT_LE(line.size(), 40U);
  EXPECT_EQ(rig.st().memory[static_cast<int>(line.size())], line);
}

// ---------------------------------------------------------------- Morv's question

// The rows Morv's question draws, in the order it draws them.
struct QuestionDraws {
  int nord_row, memory_row, modifier_row, noun_row, verns_row;
};
QuestionDraws QuestionAt(std::uint32_t ms) {
  DrawsAt d(ms);
  return {d.Next(20, 1), d.Next(41), d.Next(20, 20), d.Next(20, 20), d.Next(20, 4)};
}

TEST(SceneMorvQuestion, AssemblesTheTargetAndFiveRowsInDrawOrder) {
  int seen = 0;
  for (std::uint32_t ms = kNoon; ms < kNoon + 1200; ms += 10) {
    // The question is answered too; keep to the answers without further pieces.
    const int answer = DrawsAt(ms).Next(11);
    if (answer > 7) continue;
    ++seen;
    const QuestionDraws x = QuestionAt(ms);
    SCOPED_TRACE("clock " + std::to_string(ms));
    GameRig rig("no idea\n", ms);
    Number(rig.st().nord, 1, 20, "O");
    Number(rig.st().verns, 1, 20, "R");
    Number(rig.st().memory, 0, 40, "M");
    rig.st().target = "SANTA";
    rig.st().turn = 12;
    SceneMorvQuestion(rig.d());
    const std::string line = "MORV: SANTA O" + std::to_string(x.nord_row) + " R" + std::to_string(x.verns_row) + " M" +
                             std::to_string(x.memory_row) + " " + ModifierNoun(x) + "?";
    // Analysing the question makes Morv, whose name opens it, the target who answers.
    ASSERT_EQ(rig.Output(), line + "\n" + Answer("MORV", answer) + "> no idea\n");
    ASSERT_EQ(rig.st().memory[12], "no idea");
    ASSERT_EQ(rig.st().verns[12], "no idea");
    ASSERT_EQ(rig.st().target, "MORV");
  }
  // Guards against a loop that skips nearly everything. 120 times are tried and 8 of the 11
  // possible draws qualify, so about 87 should be compared.
  EXPECT_GT(seen, 50);
}

TEST(SceneMorvQuestion, CanQuoteMemoryRowZero) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) {
    // The nord row comes first in the sequence and has to be passed before the memory row. Again
    // goes back to the start for the answer, which begins a sequence of its own.
    d.Next(20);
    return d.Next(41) == 0 && d.Again().Next(11) <= 7;
  });
  const QuestionDraws x = QuestionAt(ms);
  ASSERT_EQ(x.memory_row, 0);
  GameRig rig("no idea\n", ms);
  rig.st().memory.Set(0, "ROW ZERO");
  Uniform(rig.st().nord, 1, 20, "N");
  Uniform(rig.st().verns, 1, 20, "V");
  rig.st().target = "ED";
  SceneMorvQuestion(rig.d());
  const std::string out = rig.Output();
  EXPECT_EQ(out.substr(0, out.find('\n')), "MORV: ED N V ROW ZERO " + ModifierNoun(x) + "?");
}

TEST(SceneMorvQuestion, LineOf119IsKeptAnd120IsReplacedCountingPrefixAndTarget) {
  const std::uint32_t ms = FindClock([](DrawsAt& d) { return d.Next(11) <= 7; });
  const QuestionDraws x = QuestionAt(ms);
  const int answer = DrawsAt(ms).Next(11);
  // "MORV: " + target + " N V " + row + " " + modifier + " " + noun + "?"
  const std::size_t fixed = std::string("MORV: ED N V  " + ModifierNoun(x) + "?").size();
  const std::string sign = "PETE IS HOLDING UP A SIGN THAT SAYS \"WHIL SLeePPP ForR dRUgz\"";
  struct Case {
    std::string target;
    std::size_t row_length;
    bool kept;
  };
  // fixed counts the name ED with its two letters. KITE MAN has eight characters, so the row that
  // makes 119 with ED makes 125 with it, and the sentence is replaced.
  const Case cases[] = {
      {"ED", 119 - fixed, true},
      {"ED", 120 - fixed, false},
      {"KITE MAN", 119 - fixed, false},  // the longer name pushes it over
      {"ED", 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target + " " + std::to_string(c.row_length));
    GameRig rig("no idea\n", ms);
    const std::string row(c.row_length, 'X');
    Uniform(rig.st().memory, 0, 40, row);
    Uniform(rig.st().nord, 1, 20, "N");
    Uniform(rig.st().verns, 1, 20, "V");
    rig.st().target = c.target;
    rig.st().turn = 2;
    SceneMorvQuestion(rig.d());
    const std::string line =
        "MORV: " + c.target + " N V " + row + " " + ModifierNoun(x) + "?";
    if (c.kept) {
      // Confirms that the lengths above really meet the limit, so a changed modifier or noun
      // cannot shift the case unnoticed.
      ASSERT_EQ(line.size(), 119U);
      EXPECT_EQ(rig.Output(), line + "\n" + Answer("MORV", answer) + "> no idea\n");
    } else {
      // The sign ends in a double quote, which Morv questions.
      EXPECT_EQ(rig.Output(), sign + "\nMORV: WhO sAiD tHAT?\n> no idea\n");
    }
    EXPECT_EQ(rig.st().memory[2], "no idea");
  }
}

TEST(SceneMorvQuestion, TurnZeroKeepsTheReplyInMemoryRowZeroOnly) {
  GameRig rig("whatever\n");
  Number(rig.st().verns, 1, 20, "VERN");
  rig.st().target = "ED";
  rig.st().turn = 0;
  SceneMorvQuestion(rig.d());
  EXPECT_EQ(rig.st().memory[0], "whatever");
  for (int row = 1; row <= 20; ++row) EXPECT_EQ(rig.st().verns[row], "VERN" + std::to_string(row));
}

// ---------------------------------------------------------------- how often each scene learns a line

// Learning "/#4:TEQZK" clears and reloads the tables, which takes 800 ms; so
// the clock tells how many times a scene learned the line.
TEST(SceneLearning, EachSceneLearnsItsLinesAsOftenAsItsStepsSay) {
  // A read costs 1000 ms and a reload 800, and with the small counts used here no two pairs give
  // the same sum, so one total checks both. One read and three reloads make 3400 ms.
  struct Case {
    std::string name;
    void (*scene)(Device&);
    std::string input;
    std::uint32_t ms;
    int reads;
    int reloads;
  };
  const std::string kReload = "/#4:TEQZK";
  const std::uint32_t pete_asks = FindClock([](DrawsAt& d) {
    d.Next(6);
    d.Next(21);
    return d.Next(26) == 1;
  });
  const std::uint32_t old_man_silent = FindClock([](DrawsAt& d) { return d.Next(2) == 0; });
  const std::uint32_t stan_speaks = FindClock([](DrawsAt& d) { return d.Next(19) == 4; });
  // After "no" the reload line is learned once, against three times when it is the first reply. Ed
  // looks for commands in the last line but does not learn it, hence 0 reloads.
  const Case cases[] = {
      {"Pete asks", ScenePeteAntics, kReload + "\n", pete_asks, 1, 2},
      {"old man, on the last line", SceneOldMan, "", old_man_silent, 0, 1},
      {"Jeb", SceneJeb, kReload + "\n", kNoon, 1, 2},
      {"Morv's quote: the last line twice, the reply once", SceneMorvQuote, kReload + "\n", kNoon, 1, 3},
      {"Stan", SceneStan, kReload + "\n", stan_speaks, 1, 2},
      {"Pete and drugs", ScenePeteDrugs, kReload + "\n", kNoon, 1, 3},
      {"Pete and drugs, after no", ScenePeteDrugs, "no\n" + kReload + "\n", kNoon, 2, 1},
      {"rambling", SceneRamble, kReload + "\n", kNoon, 1, 2},
      {"Morv's question", SceneMorvQuestion, kReload + "\n", kNoon, 1, 2},
      {"Ed, on the last line", SceneEd, "", kNoon, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(c.input, c.ms);
    rig.SetDefaultFiles();
    // Already in place before the scene starts, so a scene that learns the last line as well as
    // the reply shows extra reloads, as Morv's quote does.
    rig.st().input_line = kReload;
    rig.st().target = "ED";
    rig.st().turn = 5;
    c.scene(rig.d());
    EXPECT_EQ(rig.clock().NowMs(), c.ms + static_cast<std::uint32_t>(c.reads * 1000 + c.reloads * 800));
    if (c.reloads > 0) {
      // The reloaded tables bring this text for the last memory row, which confirms that the time
      // was spent on a reload.
      EXPECT_EQ(rig.st().memory[40], "TOE NAIL");
    }
  }
}

TEST(SceneLearning, PortalRepliesAreNeverLearned) {
  GameRig rig("/#4:TEQZK\n");
  rig.SetDefaultFiles();
  rig.st().portal_counter = 99;
  ScenePortal(rig.d());
  // The one second is the read; a reload would have added 800 ms and filled row 40.
  EXPECT_EQ(rig.clock().NowMs(), kNoon + 1000);
  EXPECT_EQ(rig.st().memory[40], "");
}

}  // namespace
}  // namespace morv::test
