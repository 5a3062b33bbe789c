#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/lists.h"
#include "words/state.h"

namespace morv {
namespace {

std::unique_ptr<State> Fresh() { return std::make_unique<State>(); }

TEST(State, StartsEmptyAndZero) {
  auto s = Fresh();
  for (int r = 0; r <= 40; ++r) EXPECT_TRUE(s->memory[r].empty()) << r;
  for (int r = 1; r <= 20; ++r) {
    EXPECT_TRUE(s->maggot[r].empty());
    EXPECT_TRUE(s->nouns[r].noun.empty());
  }
  EXPECT_TRUE(s->target.empty());
  EXPECT_TRUE(s->input_line.empty());
  EXPECT_EQ(s->turn, 0);
  EXPECT_EQ(s->row_index, 0);
  EXPECT_EQ(s->dose_count, 0);
  EXPECT_EQ(s->run_state, 0);
}

TEST(State, RowsOutsideATableReadEmptyAndTakeNoWrites) {
  auto s = Fresh();
  for (int r = 1; r <= 21; ++r) s->bird.Set(r, "B" + std::to_string(r));
  for (int r = 1; r <= 20; ++r) {
    s->verns.Set(r, "V" + std::to_string(r));
    s->maggot.Set(r, "M" + std::to_string(r));
  }
  for (int row : {-1000, -1, 0, 21, 22, 32767}) {
    s->verns.Set(row, "written outside");
    EXPECT_EQ(s->verns[row], "") << row;
  }
  for (int row : {-1, 41, 42}) s->memory.Set(row, "written outside");
  s->bird.Set(0, "x");
  s->bird.Set(22, "x");
  // Neighbouring tables are as they were.
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(std::string(s->bird[r]), "B" + std::to_string(r));
  for (int r = 1; r <= 20; ++r) {
    EXPECT_EQ(std::string(s->verns[r]), "V" + std::to_string(r));
    EXPECT_EQ(std::string(s->maggot[r]), "M" + std::to_string(r));
  }
  for (int r = 0; r <= 40; ++r) EXPECT_TRUE(s->memory[r].empty()) << r;
  // Memory has a row 0; the others start at 1.
  s->memory.Set(0, "zero");
  EXPECT_EQ(s->memory[0], "zero");
}

TEST(State, OutsideRowsOfTheRecordTables) {
  auto s = Fresh();
  FillTargets(*s);
  FillNouns(*s);
  s->bird.Set(19, "BIRD NINETEEN");
  const struct {
    int row;
    const char* target;
    const char* noun;
    const char* modifier;
  } cases[] = {
      {0, "BIRD NINETEEN", "IT", ""},  // the slots just before row 1
      {1, "YOU", "KITTY", "BIG"},
      {10, "\"GOD\"", "LUMP OF UNATTENDED PAKISTANI CLAY", "RESEMBLING A"},
      {11, "", "SPLEEN BEAN", "SIMPLE MINDED"},
      {20, "", "AIRPLANE", "EXPOSE ALL OF THE"},
      {21, "", "", ""},
      {-1, "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetName(*s, c.row), c.target) << c.row;
    EXPECT_EQ(NounOf(*s, c.row), c.noun) << c.row;
    EXPECT_EQ(ModifierOf(*s, c.row), c.modifier) << c.row;
  }
  EXPECT_EQ(s->targets.Slot(0), nullptr);
  EXPECT_EQ(s->targets.Slot(11), nullptr);
  EXPECT_EQ(s->nouns.Slot(21), nullptr);
  // Row 0's Name follows Bird row 19 as it changes.
  s->bird.Set(19, "CHANGED");
  EXPECT_EQ(TargetName(*s, 0), "CHANGED");
}

TEST(BuiltInLists, Nouns) {
  auto s = Fresh();
  FillNouns(*s);
  for (int r = 1; r <= 20; ++r) {
    EXPECT_EQ(s->nouns[r].noun, test::Noun(r)) << r;
    EXPECT_EQ(s->nouns[r].modifier, test::Modifier(r)) << r;
  }
  EXPECT_EQ(s->nouns[5].noun, s->nouns[20].noun);
}

// The rows read the built-in pairs until one is written: the written row
// keeps the rest of its pair, and the other rows still read the list.
TEST(BuiltInLists, AWrittenNounRowKeepsTheRestOfItsPair) {
  auto s = Fresh();
  FillNouns(*s);
  s->nouns.Slot(3)->noun = "SCRIBBLED";
  EXPECT_EQ(s->nouns[3].noun, "SCRIBBLED");
  EXPECT_EQ(s->nouns[3].modifier, test::Modifier(3));
  for (int r : {1, 2, 4, 20}) {
    EXPECT_EQ(s->nouns[r].noun, test::Noun(r)) << r;
    EXPECT_EQ(s->nouns[r].modifier, test::Modifier(r)) << r;
  }
  // A copy of the state reads what the original reads, and writes its own rows.
  auto copy = std::make_unique<State>(*s);
  copy->nouns.Slot(4)->modifier = "COPIED";
  EXPECT_EQ(copy->nouns[3].noun, "SCRIBBLED");
  EXPECT_EQ(copy->nouns[4].modifier, "COPIED");
  EXPECT_EQ(s->nouns[4].modifier, test::Modifier(4));
}

TEST(BuiltInLists, TargetsAndEdWords) {
  auto s = Fresh();
  FillTargets(*s);
  FillEdWords(*s);
  for (int r = 1; r <= 10; ++r) {
    const test::Who& who = test::kWho.at(static_cast<std::size_t>(r));
    EXPECT_EQ(s->targets[r].name, who.name) << r;
    EXPECT_EQ(s->targets[r].subject, who.subject) << r;
    EXPECT_EQ(s->targets[r].possessive, who.possessive) << r;
  }
  EXPECT_EQ(s->targets[10].name.size(), 5U);
  for (int r = 1; r <= 5; ++r) {
    EXPECT_EQ(s->ed_first[r], test::EdFirst(r)) << r;
    EXPECT_EQ(s->ed_second[r], test::EdSecond(r)) << r;
  }
}

TEST(BuiltInLists, FillingRepairsOverwrittenRows) {
  auto s = Fresh();
  FillNouns(*s);
  FillTargets(*s);
  FillEdWords(*s);
  s->nouns.Slot(7)->noun = "SCRIBBLED";
  s->nouns.Slot(7)->modifier = "";
  s->targets.Slot(3)->name = "NOBODY";
  s->ed_first.Set(2, "");
  FillNouns(*s);
  FillTargets(*s);
  FillEdWords(*s);
  EXPECT_EQ(s->nouns[7].noun, "ATTACHED RABBIT HEAD");
  EXPECT_EQ(s->nouns[7].modifier, "NO");
  EXPECT_EQ(s->targets[3].name, "ED");
  EXPECT_EQ(s->ed_first[2], "PEE");
  // A fill with nothing written in between, then a row written again: each
  // write is seen by the next fill, however many fills came before.
  for (int row : {1, 7, 20}) {
    FillNouns(*s);
    s->nouns.Slot(row)->modifier = "SCRIBBLED";
    FillNouns(*s);
    EXPECT_EQ(s->nouns[row].modifier, test::Modifier(row)) << row;
    EXPECT_EQ(s->nouns[row].noun, test::Noun(row)) << row;
  }
}

// A copy over any earlier text holds exactly the new text, and what is
// appended after it follows that text, at every length around the short copy.
TEST(Str255, ACopyHoldsExactlyTheText) {
  const std::size_t lengths[] = {0, 1, 63, 64, 65, 200, 254, 255};
  for (const std::size_t before : lengths) {
    for (const std::size_t after : lengths) {
      Str255 dest(std::string(before, 'a'));
      const Str255 source(std::string(after, 'b'));
      dest = source;
      EXPECT_EQ(dest.view(), std::string(after, 'b')) << before << " " << after;
      dest.Append("cd");
      EXPECT_EQ(dest.view(), (std::string(after, 'b') + "cd").substr(0, Str255::kMax)) << before << " " << after;
      dest = dest;  // NOLINT: a copy onto itself keeps the text
      EXPECT_EQ(dest.size(), std::min<std::size_t>(after + 2, Str255::kMax)) << before << " " << after;
    }
  }
}

// The head of a text is its first eight characters and nothing that an
// earlier, longer text left in the storage.
TEST(Str255, TheHeadHoldsTheFirstEightCharactersAlone) {
  const std::string long_text = "abcdefghijklmnop";
  for (std::size_t n = 0; n <= long_text.size(); ++n) {
    Str255 reused(std::string(40, '\xff'));
    reused = long_text.substr(0, n);
    const Str255 fresh(long_text.substr(0, n));
    EXPECT_EQ(reused.Head8(), fresh.Head8()) << n;
    Str255 other(long_text.substr(0, n));
    if (n > 0) {
      other.PopBack();
      other.Append('#');
      EXPECT_EQ(other.Head8() == fresh.Head8(), n > 8) << "a different character at " << n;
    }
    if (n < 8) {
      EXPECT_NE(Str255(long_text.substr(0, n + 1)).Head8(), fresh.Head8()) << "a longer text, " << n;
    }
  }
}

TEST(Str255, UpperCasingChangesOnlyLowerCaseLettersAtEveryPlace) {
  // Eight bytes are upper-cased at a time: every byte value, at every place
  // of texts around that width, beside neighbours at both ends of a..z.
  for (const std::size_t length : {1U, 2U, 3U, 4U, 5U, 6U, 7U, 8U, 9U, 15U, 16U, 17U, 255U, 300U}) {
    for (int b = 0; b < 256; ++b) {
      for (std::size_t at = 0; at < std::min<std::size_t>(length, 24); ++at) {
        std::string text(length, (at % 2 != 0) ? '`' : '{');  // just below 'a', just past 'z'
        for (std::size_t i = 0; i < text.size(); i += 3) text[i] = (i % 2 != 0) ? 'a' : 'z';
        text[at] = static_cast<char>(b);
        Str255 s("leftover text that is longer than the next one");
        s.AssignUpper(text);
        std::string want = text.substr(0, Str255::kMax);
        for (char& c : want) c = UpperAscii(c);
        ASSERT_EQ(s.view(), want) << "byte " << b << " at " << at << " of " << length;
      }
    }
  }
  Str255 empty("x");
  empty.AssignUpper("");
  EXPECT_EQ(empty.view(), "");
}

// Fill gives rows one text, read as that text until a row is written.
TEST(Table, AFilledRowReadsAsTheFillUntilItIsWritten) {
  Table<0, 40> t;
  for (int r = 0; r <= 40; ++r) t.Set(r, "row " + std::to_string(r));
  t.Fill(1, 21, Str255("FILL"));
  t.Set(3, "three");
  t.Set(4, "four");
  t.Set(5, std::string(t[5]) + "+");  // a filled row reads as the fill until then
  t.SetUpper(6, "six, 6");
  t.Fill(-5, 0, Str255("LOW"));  // clipped to the table's rows: row 0 only
  std::vector<std::string> want;
  for (int r = 0; r <= 40; ++r) want.push_back(std::string(t[r]));
  EXPECT_EQ(want[0], "LOW");
  EXPECT_EQ(want[1], "FILL") << "a row of the earlier fill keeps its text";
  EXPECT_EQ(want[3], "three");
  EXPECT_EQ(want[4], "four");
  EXPECT_EQ(want[5], "FILL+");
  EXPECT_EQ(want[6], "SIX, 6");
  EXPECT_EQ(want[21], "FILL");
  EXPECT_EQ(want[22], "row 22");
  EXPECT_EQ(std::string(t[41]), "");
  // A fill from one of its own rows, and the writes it counts.
  const std::uint64_t writes = t.writes();
  t.Fill(30, 40, t[21]);
  EXPECT_GT(t.writes(), writes);
  EXPECT_EQ(std::string(t[21]), "FILL");
  EXPECT_EQ(std::string(t[40]), "FILL");
  EXPECT_EQ(std::string(t[0]), "LOW");
  const std::uint64_t still = t.writes();
  (void)t[35];
  EXPECT_EQ(t.writes(), still) << "a read writes nothing";
}

// Rows are kept at the stride of the longest text so far: every write that
// needs a wider one must keep every other row, the fill, and a text that lies
// in the table itself.
TEST(Table, RowsKeepTheirTextsWhenALongerTextWidensThem) {
  const std::string long_row(200, 'L');
  const std::string longest(300, 'W');  // cut at 255
  struct Case {
    const char* name;
    void (*write)(Table<1, 20>&);
    int row;
    std::string want;
  };
  const Case cases[] = {
      {"a longer text", [](Table<1, 20>& t) { t.Set(7, std::string(200, 'L')); }, 7, long_row},
      {"past 255 bytes", [](Table<1, 20>& t) { t.Set(7, std::string(300, 'W')); }, 7, longest.substr(0, 255)},
      {"upper-cased", [](Table<1, 20>& t) { t.SetUpper(7, std::string(40, 'u') + "!"); }, 7, std::string(40, 'U') + "!"},
      {"from a row of its own, widened",
       [](Table<1, 20>& t) {
         t.Set(2, std::string(100, 'x'));
         t.Set(9, t[2]);  // no wider than row 2 now is
         t.Set(2, std::string(150, 'y') + std::string(t[2]));  // wider, from itself
       },
       2, std::string(150, 'y') + std::string(100, 'x')},
      {"a fill wider than the rows", [](Table<1, 20>& t) { t.Fill(12, 14, std::string(90, 'F')); }, 13, std::string(90, 'F')},
  };
  for (const Case& c : cases) {
    Table<1, 20> t;
    for (int r = 1; r <= 20; ++r) t.Set(r, "r" + std::to_string(r));
    t.Fill(15, 20, "fill");
    c.write(t);
    EXPECT_EQ(std::string(t[c.row]), c.want) << c.name;
    for (int r = 1; r <= 11; ++r) {
      if (r == c.row || r == 2 || r == 9) continue;
      EXPECT_EQ(std::string(t[r]), "r" + std::to_string(r)) << c.name << ", row " << r;
    }
    for (int r = 15; r <= 20; ++r) EXPECT_EQ(std::string(t[r]), "fill") << c.name << ", row " << r;
    EXPECT_EQ(std::string(t[0]), "") << c.name;
    EXPECT_EQ(std::string(t[21]), "") << c.name;
  }
}

// A copy of the state holds texts of its own; what a table was moved from reads empty.
TEST(Table, CopiesAreTheirOwnAndMovedFromTablesReadEmpty) {
  auto s = Fresh();
  for (int r = 0; r <= 40; ++r) s->memory.Set(r, "line " + std::to_string(r));
  s->memory.Fill(1, 21, "CONTROL");
  auto copy = std::make_unique<State>(*s);
  s->memory.Set(30, std::string(120, 'n'));  // widens the original only
  s->memory.Set(1, "one");
  EXPECT_EQ(copy->memory[30], "line 30");
  EXPECT_EQ(copy->memory[1], "CONTROL");
  EXPECT_EQ(copy->memory[21], "CONTROL");
  EXPECT_EQ(copy->memory[22], "line 22");
  EXPECT_EQ(s->memory[2], "CONTROL");
  Table<1, 5> a;
  a.Set(3, "three");
  Table<1, 5> b = std::move(a);
  EXPECT_EQ(b[3], "three");
  EXPECT_EQ(a[3], "");  // NOLINT: reads what was moved from, on purpose
  a.Set(3, "again");    // and takes no write
  EXPECT_EQ(a[3], "");  // NOLINT
}

TEST(Add16, WrapsLikeTheGamesIntegers) {
  const struct {
    std::int16_t a;
    int b;
    std::int16_t sum;
  } cases[] = {{0, 1, 1}, {19, 1, 20}, {32767, 1, -32768}, {-32768, -1, 32767}, {100, -200, -100}, {1, 65536, 1}};
  for (const auto& c : cases) EXPECT_EQ(Add16(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace morv
