#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/screen.h"
#include "support/harness.h"

namespace morv {
namespace {

TEST(ScreenModel, LongLineWrapsAtTheRightEdge) {
  ScreenModel s;
  s.Put(std::string(223, 'x'));
  s.NewLine();
  EXPECT_EQ(s.RowText(1), std::string(80, 'x'));
  EXPECT_EQ(s.RowText(2), std::string(80, 'x'));
  EXPECT_EQ(s.RowText(3), std::string(63, 'x'));
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 1);
}

// WriteLine from column 1: the rows it fills and where the cursor ends.
struct WrapCase {
  int length;
  std::vector<int> rows;  // characters on rows 1, 2, ...; the rest stay blank
  int end_row;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.length << " characters"; }

class WriteLineWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WriteLineWrap, FillsRowsOf80) {
  const WrapCase& c = GetParam();
  test::Rig rig;
  std::string text;
  for (int i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
  rig.con().WriteLine(text);
  const ScreenModel& s = rig.screen();
  std::size_t at = 0;
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    const auto n = static_cast<std::size_t>(c.rows[r]);
    EXPECT_EQ(s.RowText(static_cast<int>(r) + 1), text.substr(at, n)) << "row " << r + 1;
    at += n;
  }
  for (int r = static_cast<int>(c.rows.size()) + 1; r <= 25; ++r) EXPECT_EQ(s.RowText(r), "") << "row " << r;
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), c.end_row);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriteLineWrap,
                         ::testing::Values(WrapCase{0, {}, 2},                 // an empty line
                                           WrapCase{1, {1}, 2},                //
                                           WrapCase{79, {79}, 2},              //
                                           WrapCase{80, {80, 0}, 3},           // the edge, then the line end
                                           WrapCase{81, {80, 1}, 3},           //
                                           WrapCase{160, {80, 80, 0}, 4},      //
                                           WrapCase{223, {80, 80, 63}, 4}));

TEST(ScreenModel, WriteLineAfterTextContinuesOnTheSameRow) {
  test::Rig rig;
  rig.con().Write("> ");
  rig.con().WriteLine(std::string(78, 'y'));  // ends exactly in column 80
  rig.con().WriteLine("next");
  const ScreenModel& s = rig.screen();
  EXPECT_EQ(s.RowText(1), "> " + std::string(78, 'y'));
  EXPECT_EQ(s.RowText(2), "");
  EXPECT_EQ(s.RowText(3), "next");
  EXPECT_EQ(s.row(), 4);
}

TEST(ScreenModel, CharactersTakeTheCurrentColoursAndBlink) {
  ScreenModel s;
  s.SetTextColor(2);
  s.SetTextBackground(0);
  s.Put('a');
  s.SetTextColor(30);  // 14, blinking
  s.SetTextBackground(1);
  s.Put('b');
  s.SetTextColor(7);
  s.Put('c');
  EXPECT_EQ(s.At(1, 1), (Cell{'a', 2, 0, false}));
  EXPECT_EQ(s.At(2, 1), (Cell{'b', 14, 1, true}));
  EXPECT_EQ(s.At(3, 1), (Cell{'c', 7, 1, false}));
  // Colours never change what is already on the screen.
  s.SetTextColor(4);
  s.SetTextBackground(5);
  EXPECT_EQ(s.At(1, 1), (Cell{'a', 2, 0, false}));
  EXPECT_EQ(s.RowColours(1).substr(0, 6), "20e171");
}

struct ColourCase {
  int value;
  int fg;
  bool blink;
};

TEST(ScreenModel, SetTextColorKeepsLowFourBitsAndBlinksFrom16) {
  const ColourCase cases[] = {{0, 0, false},   {1, 1, false},   {2, 2, false},  {7, 7, false},
                              {15, 15, false}, {16, 0, true},   {17, 1, true},  {20, 4, true},
                              {31, 15, true},  {128, 0, true},  {130, 2, true}, {143, 15, true},
                              {255, 15, true}};
  for (const ColourCase& c : cases) {
    ScreenModel s;
    s.SetTextColor(31);  // blinking before: a value below 16 must stop it
    s.SetTextColor(c.value);
    EXPECT_EQ(s.fg(), c.fg) << c.value;
    EXPECT_EQ(s.blink(), c.blink) << c.value;
  }
}

TEST(ScreenModel, SetTextBackgroundKeepsLowThreeBits) {
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {4, 4}, {7, 7},    {8, 0},
                                       {9, 1}, {15, 7}, {16, 0}, {100, 4}, {255, 7}};
  for (const auto& [value, bg] : cases) {
    ScreenModel s;
    s.SetTextBackground(value);
    EXPECT_EQ(s.bg(), bg) << value;
  }
}

TEST(ScreenModel, ClearScreenIsLightGreyAfterBackground15) {
  test::Rig rig;
  Console& con = rig.con();
  con.WriteLine("some text");
  con.GotoXY(40, 20);
  con.Write("more");
  con.SetTextColor(1);
  con.SetTextBackground(15);
  con.ClearScreen();
  const ScreenModel& s = rig.screen();
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(s.At(col, row).ch, ' ') << col << "," << row;
      ASSERT_EQ(s.At(col, row).bg, 7) << col << "," << row;  // light grey, not white (15)
    }
  }
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(rig.Output(), "some text\nmore");  // the plain console shows no screen control
}

struct GotoCase {
  int col;
  int row;
  bool moves;
};

TEST(ScreenModel, GotoXYMovesOnlyWithinTheScreen) {
  const GotoCase cases[] = {{1, 12, true},   {1, 1, true},    {80, 25, true}, {40, 13, true},
                            {81, 5, false},  {0, 5, false},   {5, 0, false},  {5, 26, false},
                            {-1, -1, false}, {80, 26, false}, {81, 25, false}};
  for (const GotoCase& c : cases) {
    ScreenModel s;
    s.GotoXY(7, 3);
    s.GotoXY(c.col, c.row);
    EXPECT_EQ(s.col(), c.moves ? c.col : 7) << c.col << "," << c.row;
    EXPECT_EQ(s.row(), c.moves ? c.row : 3) << c.col << "," << c.row;
  }
}

TEST(ScreenModel, GotoXYThenWriteStartsThere) {
  ScreenModel s;
  s.GotoXY(1, 12);
  s.Put("row twelve");
  EXPECT_EQ(s.RowText(12), "row twelve");
  s.GotoXY(81, 5);  // does nothing: the text goes on after "twelve"
  s.Put("!");
  EXPECT_EQ(s.RowText(12), "row twelve!");
  EXPECT_EQ(s.RowText(5), "");
}

// The four control characters act instead of showing.
struct ControlCase {
  const char* name;
  int col, row;  // cursor before
  std::uint8_t byte;
  int want_col, want_row;
  int bells;
};

TEST(ScreenModel, ControlCharactersAct) {
  const ControlCase cases[] = {
      {"bell", 5, 3, 7, 5, 3, 1},
      {"backspace", 5, 3, 8, 4, 3, 0},
      {"backspace in column 1", 1, 3, 8, 1, 3, 0},  // does not go up a row
      {"backspace in column 80", 80, 3, 8, 79, 3, 0},
      {"line feed keeps the column", 5, 3, 10, 5, 4, 0},
      {"carriage return", 5, 3, 13, 1, 3, 0},
      {"carriage return in column 1", 1, 3, 13, 1, 3, 0},
  };
  for (const ControlCase& c : cases) {
    ScreenModel s;
    s.Put(std::string(80 * 4, '.'));  // rows 1..4 full, cursor now at 1,5
    s.GotoXY(c.col, c.row);
    s.Put(c.byte);
    EXPECT_EQ(s.col(), c.want_col) << c.name;
    EXPECT_EQ(s.row(), c.want_row) << c.name;
    EXPECT_EQ(s.pending_bells(), c.bells) << c.name;
    // Nothing was drawn: rows 1..4 are all dots still, row 5 blank.
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(s.RowText(r), std::string(80, '.')) << c.name << " row " << r;
    EXPECT_EQ(s.RowText(5), "") << c.name;
  }
}

TEST(ScreenModel, BackspaceMovesWithoutErasing) {
  ScreenModel s;
  s.Put("abc\x08X");
  EXPECT_EQ(s.RowText(1), "abX");
  s.Put("\rZ");
  EXPECT_EQ(s.RowText(1), "ZbX");
  s.Put("\n!");
  EXPECT_EQ(s.RowText(2), " !");  // LF went down from column 2, CR was not implied
}

// Fills every row with its own letter, each row in its own background.
ScreenModel FullScreen() {
  ScreenModel s;
  for (int r = 1; r <= 25; ++r) {
    s.SetTextBackground(r % 8);
    s.GotoXY(1, r);
    s.Put(std::string(3, static_cast<char>('A' + r - 1)));
  }
  return s;
}

TEST(ScreenModel, LineEndAtTheBottomScrollsInTheCurrentBackground) {
  ScreenModel s = FullScreen();
  s.SetTextBackground(1);  // blue
  s.SetTextColor(14);
  s.NewLine();
  EXPECT_EQ(s.row(), 25);
  EXPECT_EQ(s.col(), 1);
  for (int r = 1; r <= 24; ++r) {
    EXPECT_EQ(s.RowText(r), std::string(3, static_cast<char>('A' + r))) << r;
    EXPECT_EQ(s.At(1, r).bg, (r + 1) % 8) << r;  // rows keep their own colours as they move up
  }
  for (int col = 1; col <= 80; ++col) {
    ASSERT_EQ(s.At(col, 25).ch, ' ');
    ASSERT_EQ(s.At(col, 25).bg, 1) << col;
  }
  EXPECT_EQ(s.pending_scrolls(), 1);
}

TEST(ScreenModel, ScrollTriggers) {
  struct Case {
    const char* name;
    std::string text;
    int scrolls;
    std::string bottom;  // row 25 afterwards
    int col;
  };
  const Case cases[] = {
      {"text up to column 79 stays", std::string(76, 'z'), 0, "YYY" + std::string(76, 'z'), 80},
      {"the character in column 80 moves the cursor down", std::string(77, 'z'), 1, "", 1},
      {"text wrapping past the bottom", std::string(85, 'z'), 1, std::string(8, 'z'), 9},
      {"line feed at the bottom", "\n", 1, "", 4},
      {"carriage return does not scroll", "\r", 0, "YYY", 1},
  };
  for (const Case& c : cases) {
    ScreenModel s = FullScreen();  // cursor at 4,25
    s.MarkShown();
    s.Put(c.text);
    EXPECT_EQ(s.pending_scrolls(), c.scrolls) << c.name;
    EXPECT_EQ(s.RowText(25), c.bottom) << c.name;
    EXPECT_EQ(s.row(), 25) << c.name;
    EXPECT_EQ(s.col(), c.col) << c.name;
  }
}

TEST(ScreenModel, ManyLinesKeepTheLast25) {
  test::Rig rig;
  for (int i = 1; i <= 40; ++i) rig.con().WriteLine("line " + std::to_string(i));
  const ScreenModel& s = rig.screen();
  // 40 lines ended: the cursor sits on an empty bottom row below "line 40".
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.RowText(r), "line " + std::to_string(r + 16)) << r;
  EXPECT_EQ(s.RowText(25), "");
}

TEST(ScreenModel, EraseBackReachesTheRowAboveAfterAWrap) {
  ScreenModel s;
  s.Put(std::string(80, 'q'));  // cursor wrapped to 1,2
  s.EraseBack();
  EXPECT_EQ(s.col(), 80);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.RowText(1), std::string(79, 'q'));
  s.GotoXY(1, 1);
  s.EraseBack();  // nothing before the top-left corner
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(s.row(), 1);
  EXPECT_EQ(s.RowText(1), std::string(79, 'q'));
}

// A text is written a run of shown bytes at a time; it must leave the screen
// exactly as its bytes written one by one do: cells, colours, cursor, scrolls, bells.
TEST(ScreenModel, TextAtOnceEqualsItsBytesOneByOne) {
  const std::vector<std::string> texts = {
      std::string(79, 'a') + "bc",                         // the edge in the middle of a run
      std::string(80, 'x') + "\r\ny",                     // a run that ends exactly at the edge
      "tab\tand\x07" "bell\x08\x08" "back\rcr\nlf",     // each acting byte inside runs
      std::string(30 * 80 + 7, 'q'),                        // scrolling many times within one text
      "\x80\xB0\xDB\xFF high bytes \x01\x1B\x7F",          // bytes that show as glyphs
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(testing::PrintToString(t.substr(0, 40)));
    ScreenModel whole;
    ScreenModel bytes;
    for (ScreenModel* m : {&whole, &bytes}) {
      m->GotoXY(70, 24);
      m->SetTextColor(20);
      m->SetTextBackground(3);
    }
    whole.Put(t);
    for (char c : t) bytes.Put(static_cast<std::uint8_t>(c));
    EXPECT_EQ(whole.Dump(), bytes.Dump());
    for (int row = 1; row <= ScreenModel::kRows; ++row) {
      EXPECT_EQ(whole.RowColours(row), bytes.RowColours(row)) << row;
      for (int col = 1; col <= ScreenModel::kCols; ++col) EXPECT_EQ(whole.At(col, row), bytes.At(col, row));
    }
    EXPECT_EQ(whole.col(), bytes.col());
    EXPECT_EQ(whole.row(), bytes.row());
    EXPECT_EQ(whole.pending_scrolls(), bytes.pending_scrolls());
    EXPECT_EQ(whole.pending_bells(), bytes.pending_bells());
  }
}

TEST(ScreenModel, DumpShowsAll25RowsOf80) {
  ScreenModel s;
  s.GotoXY(3, 2);
  s.Put("hi");
  const std::string dump = s.Dump();
  ASSERT_EQ(dump.size(), 25U * 81U);
  EXPECT_EQ(dump.substr(81, 81), "  hi" + std::string(76, ' ') + "\n");
}

TEST(Console, WriteNumberAndWriteChar) {
  const std::pair<std::int16_t, const char*> cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {1234, "1234"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& [n, text] : cases) {
    test::Rig rig;
    rig.con().Write("[");
    rig.con().WriteNumber(n);
    rig.con().WriteChar(']');
    EXPECT_EQ(rig.Output(), std::string("[") + text + "]");
    EXPECT_EQ(rig.screen().RowText(1), std::string("[") + text + "]");
    EXPECT_EQ(rig.screen().row(), 1);  // no line end
  }
}

}  // namespace
}  // namespace morv
