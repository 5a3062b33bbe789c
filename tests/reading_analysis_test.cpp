// Line analysis and learning: name recognition, the stores into Maggot and
// Memory, the control words, Ed's babble and the repetition tally.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/random.h"
#include "reading/reading.h"
#include "support/harness.h"
#include "support/literal_analysis.h"
#include "words/state.h"
#include "support/lists.h"

namespace morv {
namespace {

using test::Prepare;
using test::Rig;

// Every table row of the state, by name, so a test can say exactly which rows
// an operation changed and that nothing else moved.
using Snapshot = std::map<std::string, std::string>;

Snapshot TakeSnapshot(const State& st) {
  Snapshot s;
  test::ForEachTableRow(st, [&s](const std::string& name, std::string_view text) { s[name] = std::string(text); });
  return s;
}

// The rows that differ, with their new text.
Snapshot Changed(const Snapshot& before, const Snapshot& after) {
  Snapshot out;
  for (const auto& [k, v] : after) {
    if (before.at(k) != v) out[k] = v;
  }
  return out;
}

void SetRows(Snapshot& s, const std::string& table, int first, int last, const std::string& text) {
  for (int r = first; r <= last; ++r) s[table + "[" + std::to_string(r) + "]"] = text;
}

TEST(AnalyseLine, EdTheEndWalkThrough) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  st.target = "MORV";
  st.bird.Set(4, "END");  // the last word repeats once
  st.repeat_count = 3;
  st.nouns.Slot(5)->noun = "SCRIBBLED";  // refilled by the analysis
  st.input_line = "Ed, the end";
  const Snapshot before = TakeSnapshot(st);

  AnalyseLine(rig.d());

  Snapshot expected;
  expected["maggot[11]"] = "THE ";  // 'ED, ' at the first space, then 'THE '
  SetRows(expected, "memory", 1, 21, "END");  // row 11 held the line until the tally
  expected["nouns[5].noun"] = "AIRPLANE";
  EXPECT_EQ(Changed(before, TakeSnapshot(st)), expected);

  EXPECT_EQ(st.target, "ED");
  EXPECT_EQ(st.run_state, 0);
  EXPECT_EQ(st.input_line, "Ed, the end");
  EXPECT_EQ(st.word_buffer, "END");
  EXPECT_EQ(st.control_word, "END");
  EXPECT_EQ(st.char_index, 11);
  EXPECT_EQ(st.row_index, 21);
  EXPECT_EQ(st.repeat_count, 4);
  EXPECT_EQ(st.scratch_index, 77);
  EXPECT_TRUE(st.final_mark.empty());
  EXPECT_EQ(rig.Output(), "");
}

TEST(SplitAndLearn, EdTheEndStoresTheLineAsTyped) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  st.input_line = "Ed, the end";
  const Snapshot before = TakeSnapshot(st);

  SplitAndLearn(rig.d());

  Snapshot expected;
  expected["maggot[11]"] = "THE ";
  expected["memory[11]"] = "Ed, the end";
  EXPECT_EQ(Changed(before, TakeSnapshot(st)), expected);
  EXPECT_EQ(st.run_state, 0);
  EXPECT_EQ(st.char_index, 11);
  EXPECT_EQ(st.target, "NOBODY");  // recognition is not part of the split
}

struct StoreCase {
  std::string line;
  Snapshot changes;  // beyond them, nothing may change
  std::string word_buffer;
  std::string control_word;
  std::string input_after;
};

TEST(SplitAndLearn, StoresAtTheRowOfTheLinesLength) {
  const std::string forty = "abcdefghi abcdefghi abcdefghi abcdefghi";  // 39 + 1 below
  const std::string long_line(200, 'w');
  const std::vector<StoreCase> cases = {
      {"Ed, the", {{"maggot[7]", "ED, "}, {"memory[7]", "Ed, the"}}, "THE", "THE", "Ed, the"},
      {"one two ", {{"maggot[8]", "TWO "}, {"memory[8]", "one two "}}, "", "TWO ", "one two "},
      {"a  b", {{"maggot[4]", " "}, {"memory[4]", "a  b"}}, "B", "B", "a  b"},
      {"hello", {{"memory[5]", "hello"}}, "HELLO", "HELLO", "hello"},
      {"Mix 12 ?!", {{"maggot[9]", "12 "}, {"memory[9]", "Mix 12 ?!"}}, "?!", "?!", "Mix 12 ?!"},
      {"", {{"memory[3]", "..."}}, "...", "...", "..."},
      // Past Maggot's 20 rows the word is not stored; Memory still takes the line.
      {"abcd efghi jklmn opqr", {{"memory[21]", "abcd efghi jklmn opqr"}}, "OPQR", "OPQR",
       "abcd efghi jklmn opqr"},
      {forty + "x", {{"memory[40]", forty + "x"}}, "ABCDEFGHIX", "ABCDEFGHIX", forty + "x"},
      // Past Memory's 40 rows nothing is stored at all.
      {forty + "xy", {}, "ABCDEFGHIXY", "ABCDEFGHIXY", forty + "xy"},
      {long_line + " z", {}, "Z", "Z", long_line + " z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    State& st = rig.st();
    Prepare(st);
    st.input_line = c.line;
    const Snapshot before = TakeSnapshot(st);

    SplitAndLearn(rig.d());

    EXPECT_EQ(Changed(before, TakeSnapshot(st)), c.changes);
    EXPECT_EQ(st.word_buffer, c.word_buffer);
    EXPECT_EQ(st.control_word, c.control_word);
    EXPECT_EQ(st.input_line, c.input_after);
    EXPECT_EQ(st.char_index, static_cast<int>(c.input_after.size()));
    EXPECT_EQ(rig.Output(), "");
  }
}

TEST(AnalyseLine, AnEmptyLineBecomesDots) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  const Snapshot before = TakeSnapshot(st);

  AnalyseLine(rig.d());

  Snapshot expected;
  SetRows(expected, "memory", 1, 21, "...");
  EXPECT_EQ(Changed(before, TakeSnapshot(st)), expected);
  EXPECT_EQ(st.input_line, "...");
  EXPECT_EQ(st.target, "NOBODY");
  EXPECT_EQ(st.char_index, 3);
  EXPECT_EQ(rig.Output(), "");  // the dots draw no reply
}

TEST(AnalyseLine, ALongLineKeepsItsMemoryRowPastTheTally) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  const std::string line = "this line has twenty-five";  // 25 characters
  st.input_line = line;
  const Snapshot before = TakeSnapshot(st);

  AnalyseLine(rig.d());

  Snapshot expected;
  SetRows(expected, "memory", 1, 21, "TWENTY-FIVE");
  expected["memory[25]"] = line;
  EXPECT_EQ(Changed(before, TakeSnapshot(st)), expected);
}

// `line` analysed on the prepared state, as the first line of a game.
void AnalyseAlone(Rig& rig, const std::string& line) {
  Prepare(rig.st());
  rig.st().input_line = line;
  AnalyseLine(rig.d());
}

TEST(AnalyseLine, RecognisesANameOnlyAtTheStartOfTheLine) {
  struct Case {
    std::string line;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"your turn", "YOU"},
      {"Education", "ED"},
      {"kite man!", "KITE MAN"},
      {"hey jeb", "NOBODY"},
      {"E.T.H.E.L.", "ETHEL"},
      {"?morv, hello", "MORV"},
      {"Santa Norman", "SANTA"},  // only the start counts, and the first Name found
      {"norman", "NORMAN"},
      {"mor", "NOBODY"},
      {" ed", "NOBODY"},  // the leading space is part of what is compared
      {"\"god\" help", "NOBODY"},  // the quotes of "GOD" are dropped from the line
      {"GOD", "NOBODY"},
      {"kitty", "NOBODY"},  // a noun, not one of the ten cast rows
      {"you!", "\"SATAN\" (or Santa whichever)"},  // named, then renamed by the shout
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    AnalyseAlone(rig, c.line);
    EXPECT_EQ(rig.st().target, c.target);
  }
}

TEST(AnalyseLine, MarksInsideANameAreDroppedToo) {
  struct Case {
    std::string line;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"K.I.T.E MAN", "KITE MAN"},
      {"Ki\"te M!an", "KITE MAN"},
      {"e!d", "ED"},
      {"\"e\"d", "ED"},
      {"?!.\"jeb", "JEB"},
      {"y?o!u", "YOU"},
      {"edmorv", "ED"},  // ED is complete at the second character; MORV never opens the line
      {"kite  man", "NOBODY"},
      {"kite.man", "NOBODY"},  // the dot goes, the space does not come back
      {"kite,man", "NOBODY"},
      {".....", "NOBODY"},
      {"\"\"GOD\"\"", "NOBODY"},  // then Morv asks who said that; the Target stays

      {"ralph" + std::string(250, 'x'), "RALPH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    AnalyseAlone(rig, c.line);
    EXPECT_EQ(rig.st().target, c.target);
    EXPECT_EQ(rig.st().char_index, static_cast<int>(c.line.size()));
    EXPECT_EQ(rig.st().row_index, 21);
  }
}

// Read literally, the recognition buffer is compared with every Name after
// every character, and the Name it equals last is the Target. The game
// compares each Name once and stops at its first differing character; these
// lines, worked out by the literal rule, hold it to the same result where the
// two could part: one Name beginning another, in either row order.
TEST(AnalyseLine, OfTwoNamesOneBeginningTheOtherTheLastCompletedWins) {
  struct Case {
    std::string line;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"edna", "EDNA"},  // equals ED at the second character, EDNA at the fourth
      {"ed", "ED"},
      {"edn", "ED"},  // EDNA is never completed
      {"ed na", "ED"},  // the space is compared like any character
      {"e.d\"n?a", "EDNA"},
      {"ednan", "EDNA"},
      {"edward", "ED"},
      {"jebediah", "JEBEDIAH"},  // the longer Name in the earlier row still equals last
      {"jebedia", "JEB"},
      {"jeb", "JEB"},
      {"jebe", "JEB"},
      {"jeeb", "NOBODY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    Prepare(rig.st());
    rig.st().targets.Slot(2)->name = "JEBEDIAH";  // before JEB in row 5
    rig.st().targets.Slot(4)->name = "EDNA";      // after ED in row 3
    rig.st().input_line = c.line;
    AnalyseLine(rig.d());
    EXPECT_EQ(rig.st().target, c.target);
  }
}

// A line is compared only with the Names that begin as it does, kept from
// line to line: a Name written in between is the one the next line meets.
TEST(AnalyseLine, ANameWrittenBetweenTwoLinesIsTheOneTheSecondMeets) {
  struct Step {
    int row;           // the Targets row renamed before the line, 0 for none
    std::string name;
    std::string line;
    std::string target;
  };
  const std::vector<Step> steps = {
      {0, "", "jeb was here", "JEB"},
      {5, "ZORRO", "jeb again", "JEB"},     // the old Name is gone: the Target stays
      {0, "", "zorro!", "ZORRO"},
      {5, "", "zorro", "ZORRO"},            // an empty Name names nobody
      {3, "ZED", "zed", "ZED"},             // a second Name of the same first letter
      {2, "ZEDEKIAH", "zedekiah", "ZEDEKIAH"},
      {2, "QUUX", "zedekiah", "ZED"},
  };
  Rig rig;
  Prepare(rig.st());
  for (const Step& s : steps) {
    SCOPED_TRACE("line '" + s.line + "'");
    if (s.row != 0) {
      TargetRow* renamed = rig.st().targets.Slot(s.row);
      ASSERT_NE(renamed, nullptr);
      renamed->name = s.name;
    }
    rig.st().input_line = s.line;
    AnalyseLine(rig.d());
    EXPECT_EQ(rig.st().target, s.target);
  }
}

TEST(AnalyseLine, EndCountsOnlyAsTheLastWord) {
  struct Case {
    std::string line;
    int run_state;
  };
  const std::vector<Case> cases = {
      {"END", 0},       {"end", 0},       {"The End", 0},  {"x end", 0},     {"the end ", 5},
      {"the end.", 5},  {"endless", 5},   {"end of it", 5}, {"friend", 5},   {"x,end", 5},
      {"", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    Prepare(rig.st());
    rig.st().run_state = 99;  // either outcome is then a change
    rig.st().input_line = c.line;
    AnalyseLine(rig.d());
    EXPECT_EQ(rig.st().run_state, c.run_state);
  }
}

// Word files with rows that tell which file they came from.
void SetWordFiles(Rig& rig) {
  std::vector<std::string> maggot, verns, bird, nord, memory;
  for (int r = 1; r <= 20; ++r) {
    maggot.push_back("mag" + std::to_string(r));
    verns.push_back("vern" + std::to_string(r));
    nord.push_back("nord" + std::to_string(r));
  }
  for (int r = 1; r <= 21; ++r) bird.push_back("bird" + std::to_string(r));
  for (int r = 1; r <= 40; ++r) memory.push_back("old" + std::to_string(r));
  rig.SetFile("maggot", maggot);
  rig.SetFile("verns", verns);
  rig.SetFile("bird", bird);
  rig.SetFile("nord", nord);
  rig.SetFile("memory", memory);
  rig.SetFile("actions", test::ActionWords());
}

// What analysing the line "/#4:teqzk" leaves, beyond what the files held: the
// reload saved 40 emptied rows of Memory as "TOE NAIL" and read them back,
// then the tally wrote the emptied ControlWord over rows 1 to 21.
void ExpectAfterTheReloadWordAlone(const State& st) {
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(st.memory[r], "") << r;
  for (int r = 22; r <= 40; ++r) EXPECT_EQ(st.memory[r], "TOE NAIL") << r;
  EXPECT_EQ(st.memory[0], "M0");
  EXPECT_EQ(st.word_buffer, "/#4:TEQZK");
  EXPECT_EQ(st.control_word, "");
  EXPECT_EQ(st.run_state, 5);
  EXPECT_EQ(st.char_index, 9);
  EXPECT_EQ(st.row_index, 21);
}

TEST(AnalyseLine, ControlWordClearsAndReloads) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  SetWordFiles(rig);
  st.input_line = "/#4:teqzk";
  const std::uint32_t start = rig.clock().NowMs();

  AnalyseLine(rig.d());

  // The 40 emptied rows were saved as "TOE NAIL" and read back.
  std::vector<std::string> toe_nails(40, "TOE NAIL");
  EXPECT_EQ(rig.fs().files["memory"], test::CrLf(toe_nails));
  EXPECT_EQ(rig.fs().files["fecalmatter.dmp"], test::kDumpText);
  EXPECT_EQ(rig.clock().NowMs() - start, 800U);  // one clear, 40 pauses of 20 ms

  for (int r = 1; r <= 20; ++r) {
    EXPECT_EQ(st.maggot[r], "mag" + std::to_string(r));
    EXPECT_EQ(st.verns[r], "vern" + std::to_string(r));
    EXPECT_EQ(st.nord[r], "nord" + std::to_string(r));
  }
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(st.bird[r], "bird" + std::to_string(r));
  ExpectAfterTheReloadWordAlone(st);
  EXPECT_EQ(st.input_line, "/#4:teqzk");  // no command word matched
  EXPECT_EQ(rig.Output(), "");
}

TEST(AnalyseLine, ControlWordActsWhereverItOpensAWord) {
  struct Case {
    std::string line;
    unsigned times;  // how many clear-and-reloads ran
    std::string control_word;
  };
  const std::vector<Case> cases = {
      {"/#4:TEQZK", 1, ""},
      {"/#4:TeQzK", 1, ""},
      {"say /#4:teqzk", 1, ""},
      {"x/#4:teqzk", 0, "X/#4:TEQZK"},
      {"/#4:teqz", 0, "/#4:TEQZ"},
      {"/#4:teqzking", 1, "/#4:TEQZKING"},
      {"/#4:teqzk/#4:teqzk", 1, "/#4:TEQZK/#4:TEQZK"},
      {"/#4:teqzk /#4:TEQZK", 2, ""},
      {"/#4:teqzk end", 1, "END"},
      {"/#4:teqzk ", 1, "/#4:TEQZK "},  // the space after the reload: the word with it
      {"end /#4:teqzk", 1, ""},
      {"/#4:teqzk  ", 1, " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    Prepare(rig.st());
    SetWordFiles(rig);
    rig.st().input_line = c.line;
    const std::uint32_t start = rig.clock().NowMs();
    AnalyseLine(rig.d());
    EXPECT_EQ(rig.clock().NowMs() - start, 800U * c.times);
    EXPECT_EQ(rig.fs().files.count("fecalmatter.dmp"), c.times > 0 ? 1U : 0U);
    EXPECT_EQ(rig.st().control_word, c.control_word);
    EXPECT_EQ(rig.st().run_state, c.control_word == "END" ? 0 : 5);
  }
}

// ControlWords is also run on its own (after the overdose), on whatever
// ControlWord holds: the tests are exact, the upper-casing is the split's.
TEST(ControlWords, ActsOnControlWordExactly) {
  struct Case {
    std::string control_word;
    int run_state;
    unsigned reloads;
  };
  const std::vector<Case> cases = {
      {"END", 0, 0}, {"end", 5, 0}, {"END ", 5, 0}, {"", 5, 0}, {"/#4:TEQZK", 5, 1}, {"/#4:teqzk", 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("ControlWord '" + c.control_word + "'");
    Rig rig;
    Prepare(rig.st());
    SetWordFiles(rig);
    rig.st().run_state = 99;
    rig.st().control_word = c.control_word;
    rig.st().word_buffer = "OTHER";
    const std::uint32_t start = rig.clock().NowMs();
    ControlWords(rig.d());
    EXPECT_EQ(rig.st().run_state, c.run_state);
    EXPECT_EQ(rig.clock().NowMs() - start, 800U * c.reloads);
    EXPECT_EQ(rig.st().control_word, c.reloads ? "" : c.control_word);
    EXPECT_EQ(rig.st().word_buffer, "OTHER");
  }
}

TEST(SplitAndLearn, StoresAfterTheControlWordLandInTheReloadedTables) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  SetWordFiles(rig);
  st.input_line = "a /#4:teqzk b";  // 13 characters

  SplitAndLearn(rig.d());

  EXPECT_EQ(st.maggot[13], "/#4:TEQZK ");
  EXPECT_EQ(st.maggot[12], "mag12");
  EXPECT_EQ(st.memory[13], "a /#4:teqzk b");
  EXPECT_EQ(st.memory[12], "TOE NAIL");
  EXPECT_EQ(st.control_word, "B");
}

// What the kick dialogue shows for Ralph and his nose.
const std::string kKickRalphNose =
    "and who do you wish to kick?\nRalph\n"
    "and where do you wish to kick Ralph?\nnose\n"
    "You are kicking the crap out of Ralph,  right in the nose. \n"
    "Ralph looks hurt and is holding his nose very tenderly.\n";

// A "bird" file of three words and an "actions" file whose second row is the
// control word without its slash: after the reload the tally counts every empty
// Bird row against the emptied ControlWord, and the parse already reads the
// reloaded command words.
TEST(AnalyseLine, TheRestOfTheLineWorksOnTheReloadedTables) {
  Rig rig("Ralph\nnose\n");
  State& st = rig.st();
  Prepare(st);
  rig.SetFile("bird", {"frog", "cat", "dog"});
  std::vector<std::string> actions = test::ActionWords();
  actions[1] = "#4:teqzk";
  rig.SetFile("actions", actions);
  rig.SetFile("maggot", {"m1"});
  rig.SetFile("verns", {"v1"});
  rig.SetFile("nord", {"n1"});
  rig.SetFile("memory", {"old"});
  st.input_line = "/#4:teqzk";

  AnalyseLine(rig.d());

  EXPECT_EQ(rig.Output(), kKickRalphNose);
  EXPECT_EQ(st.input_line, "");
  EXPECT_EQ(st.repeat_count, 18);  // Bird rows 4 to 21 are empty, like ControlWord
  EXPECT_EQ(st.bird[1], "frog");
  EXPECT_EQ(st.bird[4], "");
  EXPECT_EQ(st.maggot[1], "m1");
  EXPECT_EQ(st.maggot[9], "");
  ExpectAfterTheReloadWordAlone(st);
}

TEST(RepeatTally, CountsEveryEqualBirdRowAndOverwritesMemory) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  st.bird.Set(3, "FROG");
  st.bird.Set(7, "FROG");
  st.bird.Set(9, "frog");   // the word is upper-cased, so this never matches
  st.bird.Set(21, "FROG");  // the last row is counted too
  st.repeat_count = 5;
  st.control_word = "FROG";
  const Snapshot before = TakeSnapshot(st);

  RepeatTally(rig.d());

  Snapshot expected;
  SetRows(expected, "memory", 1, 21, "FROG");
  EXPECT_EQ(Changed(before, TakeSnapshot(st)), expected);
  EXPECT_EQ(st.repeat_count, 8);
  EXPECT_EQ(st.row_index, 21);
}

// The tally compares a word in full only with rows of its length and first
// eight characters: words that share those with rows, or differ from them
// only past the eighth character, or were written over a longer text, are
// counted exactly as row-by-row comparisons count them.
TEST(RepeatTally, EveryWordIsCountedAsARowByRowComparisonCountsIt) {
  const std::vector<std::string> rows = {
      "WHAT", "WHAT", "WHATS", "WHAT ", "", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ", "ABCDEFGHIJKLMNOP",
      "ABCDEFGHIJKLMNOQ", "X", "x", "WHA", "ABCDEFG", "ABCDEFGH", std::string(126, 'Q'), std::string(125, 'Q') + "R",
      "\x80\xff", "ABCDEFGHIJKLMNOP", "END", "W"};
  ASSERT_EQ(rows.size(), 21U);
  const std::vector<std::string> words = {
      "WHAT", "WHATS", "WHAT ", "", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOZ", "X",
      "WHA", "ABCDEFG", std::string(126, 'Q'), std::string(124, 'Q') + "RR", "\x80\xff", "\x80", "W", "NONE"};
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  for (int row = 1; row <= 21; ++row) st.bird.Set(row, rows[static_cast<std::size_t>(row - 1)]);
  for (const std::string& word : words) {
    // Written over a longer text: what it left past the word's end must not count.
    st.control_word = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    st.control_word = word;
    const auto equal = std::count(rows.begin(), rows.end(), word);
    st.repeat_count = 100;
    RepeatTally(rig.d());
    EXPECT_EQ(st.repeat_count, 100 + equal) << "'" << word << "'";
  }
  // A row written since is seen at the next tally.
  st.bird.Set(11, "WHAT");
  st.control_word = "WHAT";
  st.repeat_count = 0;
  RepeatTally(rig.d());
  EXPECT_EQ(st.repeat_count, 3);
}

TEST(RepeatTally, TheCountWrapsLikeTheGamesIntegers) {
  Rig rig;
  Prepare(rig.st());
  rig.st().bird.Set(1, "X");
  rig.st().control_word = "X";
  rig.st().repeat_count = 32767;
  RepeatTally(rig.d());
  EXPECT_EQ(rig.st().repeat_count, -32768);
}

TEST(AnalyseLine, MatchesOfALineCountTowardTheNextBabble) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  st.bird.Set(2, "ZZZ");
  st.repeat_count = 20;
  st.input_line = "zzz";

  AnalyseLine(rig.d());
  EXPECT_EQ(rig.Output(), "");  // 20 is not past the threshold
  EXPECT_EQ(st.repeat_count, 21);

  st.input_line = "qqq";
  AnalyseLine(rig.d());
  EXPECT_EQ(rig.Output().rfind("Ed: YOU ", 0), 0U);
  EXPECT_EQ(st.repeat_count, 0);
}

TEST(EdBabble, TwoLinesFromTheClockAtNoon) {
  // At 12:00:00.00 the seed is 12 * 256 = 3072. The draws that follow are
  // 0 pairs (taken as 2), then (r 5, j 11) and (r 3, j 7); both lines reseed
  // at the same time and so come out alike.
  Rig rig("", 12 * 3600 * 1000);
  State& st = rig.st();
  Prepare(st);
  st.repeat_count = 21;
  st.nouns.Slot(20)->modifier = "SCRIBBLED";
  const Snapshot before = TakeSnapshot(st);

  EdBabble(rig.d());

  const std::string line = "Ed: YOU V11 B5...V7 B3...\n";
  EXPECT_EQ(rig.Output(), line + line);
  Snapshot expected;
  expected["bird[7]"] = "M7";  // the Verns row of the last pair
  expected["nouns[20].modifier"] = "EXPOSE ALL OF THE";
  EXPECT_EQ(Changed(before, TakeSnapshot(st)), expected);
  EXPECT_EQ(st.repeat_count, 0);
  EXPECT_EQ(st.scratch_index, 2);
}

TEST(EdBabble, EachLineReseedsFromTheClock) {
  // Worked from the seed of each time of day, (s * 256 + cc) * 65536 + h * 256 + m,
  // and the numbers it starts, (seed * 134775813 + 1) mod 2^32 divided by 65536:
  // the first mod 10 is the count of pairs (0 taken as 2), then each pair is
  // r = mod 10 and j = mod 21 (0 taken as 1), written "Vj Br...".
  struct Case {
    const char* clock;
    std::uint32_t ms;
    std::string line;
    int pairs;
    int last_j;
  };
  const Case cases[] = {
      // 788736: 31968 (8 pairs), 30621 54874 (r 1, j 1), 8590 30396 (r 0 as 1, j 9), ...
      {"09:00:00.12", 9 * 3600 * 1000 + 123,
       "Ed: YOU V1 B1...V9 B1...V13 B6...V6 B2...V15 B5...V13 B6...V20 B9...V20 B5...\n", 8, 20},
      // 35787009: 11126 (6 pairs), 6505 28650 (r 5, j 6), 14809 9823 (r 9, j 16), ...
      {"17:01:02.34", (17 * 3600 + 60 + 2) * 1000 + 340,
       "Ed: YOU V6 B5...V16 B9...V1 B3...V5 B8...V3 B3...V4 B2...\n", 6, 4},
      // 996349755: 53953 (3 pairs), 22174 30661 (r 4, j 1), 61666 62841 (r 6, j 9),
      // 12040 39370 (r 0 as 1, j 16).
      {"23:59:59.99", Clock::kDayMs - 10, "Ed: YOU V1 B4...V9 B6...V16 B1...\n", 3, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    Rig rig("", c.ms);
    State& st = rig.st();
    Prepare(st);
    st.repeat_count = 30;
    rig.con().generator().set_seed(0xDEADBEEF);  // whatever came before does not matter

    EdBabble(rig.d());

    // Both lines reseed in the same hundredth and so come out alike.
    EXPECT_EQ(rig.Output(), c.line + c.line);
    EXPECT_EQ(st.scratch_index, c.pairs);
    EXPECT_EQ(st.repeat_count, 0);
    // The Bird row of the last pair's Verns row takes the Memory row's text.
    EXPECT_EQ(st.bird[c.last_j], "M" + std::to_string(c.last_j));
  }
}

TEST(EdBabble, NoBabbleAtTwentyButNounsAreRefilled) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  st.repeat_count = 20;
  st.nouns.Slot(1)->noun = "SCRIBBLED";
  const Snapshot before = TakeSnapshot(st);

  EdBabble(rig.d());

  Snapshot expected;
  expected["nouns[1].noun"] = "KITTY";
  EXPECT_EQ(Changed(before, TakeSnapshot(st)), expected);
  EXPECT_EQ(rig.Output(), "");
  EXPECT_EQ(st.repeat_count, 20);
  EXPECT_EQ(st.scratch_index, 77);
}

}  // namespace
}  // namespace morv
