// The terminal console's drawing without curses: colours, glyphs, what a row
// is drawn as, the text left behind after the exit, the notice on a small
// terminal, how the model fits a terminal and which cells a drawing writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "console/codepage.h"
#include "console/drawing.h"
#include "console/screen.h"

namespace morv {
namespace {

TEST(TerminalColours, DosColoursInEachMode) {
  // DOS 0..7: black, blue, green, cyan, red, magenta, brown, light grey;
  // curses (ANSI): black 0, red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6, white 7.
  const short ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int dos = 0; dos < 8; ++dos) {
    EXPECT_EQ(CursesColourOf(dos), ansi[dos]) << dos;
  }
  struct Case {
    Cell cell;
    ColourMode mode;
    CellLook want;
  };
  const std::vector<Case> cases = {
      {{'x', 2, 0, false}, ColourMode::Sixteen, {2, 0, false, false, false}},
      {{'x', 14, 1, false}, ColourMode::Sixteen, {11, 4, false, false, false}},  // yellow on blue
      {{'x', 9, 4, true}, ColourMode::Sixteen, {12, 1, false, true, false}},     // light blue on red, blinking
      {{'x', 8, 7, false}, ColourMode::Sixteen, {8, 7, false, false, false}},     // dark grey on light grey
      {{'x', 14, 1, false}, ColourMode::Eight, {3, 4, true, false, false}},      // bright as bold
      {{'x', 3, 6, false}, ColourMode::Eight, {6, 3, false, false, false}},      // cyan on brown
      {{'x', 15, 0, true}, ColourMode::Eight, {7, 0, true, true, false}},
      {{'x', 2, 0, false}, ColourMode::None, {-1, -1, false, false, false}},
      {{'x', 1, 7, false}, ColourMode::None, {-1, -1, false, false, true}},  // the acid flash stays visible
      {{'x', 10, 0, true}, ColourMode::None, {-1, -1, true, true, false}},
  };
  for (const Case& c : cases) {
    const CellLook got = LookOf(c.cell, c.mode);
    EXPECT_EQ(got, c.want) << "fg " << int{c.cell.fg} << " bg " << int{c.cell.bg} << " mode "
                           << static_cast<int>(c.mode) << ": got " << got.fg << "/" << got.bg << " bold "
                           << got.bold << " blink " << got.blink << " reverse " << got.reverse;
  }
}

TEST(TerminalGlyphs, EveryByteShowsAsOnePrintableCharacter) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t utf8 = ShownGlyph(byte, true);
    EXPECT_EQ(utf8, GlyphOf(byte)) << b;
    EXPECT_TRUE(utf8 >= 0x20 && !(utf8 >= 0x7F && utf8 < 0xA0)) << b;
    const char32_t ascii = ShownGlyph(byte, false);
    EXPECT_TRUE(ascii >= 0x20 && ascii <= 0x7E) << b;
    if (b >= 0x20 && b <= 0x7E) {
      EXPECT_EQ(utf8, static_cast<char32_t>(b));
      EXPECT_EQ(ascii, static_cast<char32_t>(b));
    }
  }
  EXPECT_EQ(ShownGlyph(27, true), U'\u2190');   // ← : an escape byte is only ever an arrow on screen
  EXPECT_EQ(ShownGlyph(0, true), U' ');
  EXPECT_EQ(ShownGlyph(0xFF, true), U'\u00A0');
}

// Draws the same to the eye: glyph and background everywhere, colours of the
// text; blanks at the end of a row on black are the terminal's own.
void ExpectSameLook(const ScreenModel& s, int row) {
  const auto drawn = RowToDraw(s, row);
  int tail = ScreenModel::kCols;
  auto blank = [](const Cell& c) { return c.ch == ' ' || c.ch == 0; };
  while (tail > 0 && blank(s.At(tail, row)) && s.At(tail, row).bg == 0) --tail;
  for (int col = 1; col <= ScreenModel::kCols; ++col) {
    const Cell& m = s.At(col, row);
    const Cell& d = drawn[static_cast<std::size_t>(col - 1)];
    SCOPED_TRACE("row " + std::to_string(row) + " col " + std::to_string(col));
    if (!blank(m)) {
      EXPECT_EQ(d, m);
    } else if (col > tail) {
      EXPECT_EQ(d, (Cell{' ', kPlainBlankFg, 0, false}));
    } else {
      EXPECT_EQ(d.ch, ' ');
      EXPECT_EQ(d.bg, m.bg);
      EXPECT_LT(d.fg, 16);
    }
  }
}

TEST(TerminalDrawing, BlanksTakeTheColourOfTheirText) {
  ScreenModel s;
  s.SetTextColor(2);
  s.Put("ab");
  s.SetTextColor(7);
  s.Put("  ");  // written grey between green text: drawn green, so the run is one colour
  s.SetTextColor(2);
  s.Put("cd");
  s.SetTextColor(4);
  s.SetTextBackground(1);
  s.Put(" ");  // a blank on blue after text on black, before red text on blue: takes the red
  s.Put("e");
  s.SetTextBackground(0);
  s.Put("   ");
  auto drawn = RowToDraw(s, 1);
  EXPECT_EQ(drawn[2], (Cell{' ', 2, 0, false}));
  EXPECT_EQ(drawn[3], (Cell{' ', 2, 0, false}));
  EXPECT_EQ(drawn[6], (Cell{' ', 4, 1, false}));
  EXPECT_EQ(drawn[7], (Cell{'e', 4, 1, false}));
  for (std::size_t c = 8; c < 80; ++c) EXPECT_EQ(drawn[c], (Cell{' ', kPlainBlankFg, 0, false})) << c;
  ExpectSameLook(s, 1);

  // A row of blanks on light grey (the acid flash) keeps its background to the end.
  s.SetTextBackground(7);
  s.Clear();
  drawn = RowToDraw(s, 5);
  for (const Cell& c : drawn) EXPECT_EQ(c, (Cell{' ', 7, 7, false}));
}

TEST(TerminalDrawing, RandomRowsLookTheSame) {
  std::mt19937 gen(12345);
  for (int round = 0; round < 200; ++round) {
    ScreenModel s;
    for (int i = 0; i < 80; ++i) {
      if (gen() % 4 == 0) s.SetTextColor(static_cast<int>(gen() % 32));
      if (gen() % 6 == 0) s.SetTextBackground(static_cast<int>(gen() % 8));
      const unsigned pick = gen() % 4;
      s.Put(static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? ' ' : 33 + gen() % 90));
    }
    ExpectSameLook(s, 1);
    ExpectSameLook(s, 2);  // the untouched row below
  }
}

TEST(TerminalFrame, LastScreenAsPlainText) {
  ScreenModel s;
  EXPECT_EQ(FrameText(s, true), "");
  s.Put("Runtime error 2 at LoadMaggot (maggot).   ");
  s.NewLine();
  s.NewLine();
  s.Put("a");
  s.Put(std::uint8_t{0});
  s.Put("b");
  s.Put(std::uint8_t{1});
  s.Put(std::uint8_t{0xB0});
  s.Put(std::uint8_t{0});
  s.NewLine();  // the cursor's empty row is not printed
  EXPECT_EQ(FrameText(s, true), "Runtime error 2 at LoadMaggot (maggot).\n\na b\u263A\u2591\n");
  const std::string ascii = FrameText(s, false);
  EXPECT_EQ(ascii.substr(0, ascii.size() - 3), "Runtime error 2 at LoadMaggot (maggot).\n\na b");
  for (char c : ascii) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c <= 0x7E)) << int{c};
  EXPECT_EQ(ascii.back(), '\n');

  // Text left below the cursor is still part of what the user saw.
  s.GotoXY(1, 25);
  s.Put("^C");
  s.GotoXY(1, 1);
  const std::string all = FrameText(s, true);
  EXPECT_EQ(all.substr(all.size() - 3), "^C\n");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 25);
}

TEST(TerminalNotice, SaysWhatIsNeededInTheWidthThereIs) {
  EXPECT_EQ(SmallTerminalNotice(80, 24, true),
            "morv needs an 80x25 terminal (this one is 80x24) \u2014 make this window larger");
  EXPECT_EQ(SmallTerminalNotice(79, 30, false),
            "morv needs an 80x25 terminal (this one is 79x30) - make this window larger");
  EXPECT_EQ(SmallTerminalNotice(74, 20, true),  // exactly as wide as the terminal
            "morv needs an 80x25 terminal (this one is 74x20) \u2014 make this window larger");
  EXPECT_EQ(SmallTerminalNotice(73, 20, true), "morv needs an 80x25 terminal \u2014 make this window larger");
  EXPECT_EQ(SmallTerminalNotice(54, 20, true), "morv needs an 80x25 terminal \u2014 make this window larger");
  EXPECT_EQ(SmallTerminalNotice(53, 20, false), "make this window 80x25");
  EXPECT_EQ(SmallTerminalNotice(21, 5, true), "80x25");
  EXPECT_EQ(SmallTerminalNotice(1, 1, true), "80x25");  // cut at the edge when drawn
}

TEST(CodePoints, EveryCharacterOfAUtf8Text) {
  const std::vector<std::pair<std::string, std::u32string>> cases = {
      {"", U""},
      {"80x25", U"80x25"},
      {"a \u2014 b", U"a \u2014 b"},
      {"\u00e9\u2026\u2591\U0001F600", U"\u00e9\u2026\u2591\U0001F600"},
      {"a\xC3", U"a\uFFFD"},                // cut short
      {"\xC3(b", U"\uFFFD(b"},
      {"\x80\xFF", U"\uFFFD\uFFFD"},        // no character starts so
      {"\xC0\xAF", U"\uFFFD\uFFFD"},        // an overlong slash
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(CodePointsOf(text), want) << text;
  // Every glyph goes there and back.
  for (int b = 0; b < 256; ++b) {
    std::string utf8;
    AppendUtf8(utf8, GlyphOf(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(CodePointsOf(utf8), std::u32string(1, GlyphOf(static_cast<std::uint8_t>(b)))) << b;
  }
}

TEST(TerminalNotice, EveryFormFitsItsWidthInCharactersNotBytes) {
  for (const bool utf8 : {true, false}) {
    for (int cols = 5; cols <= 120; ++cols) {
      const std::u32string shown = CodePointsOf(SmallTerminalNotice(cols, 24, utf8));
      EXPECT_LE(shown.size(), static_cast<std::size_t>(cols)) << cols;
      EXPECT_EQ(std::count(shown.begin(), shown.end(), U'\uFFFD'), 0) << cols;
      if (!utf8) {
        EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](char32_t c) { return c < 0x80; })) << cols;
      }
    }
  }
}

TEST(TerminalView, HowTheModelFitsTheTerminal) {
  struct Case {
    int lines, cols;
    View want;
  };
  const std::vector<Case> cases = {
      {25, 80, {false, 25, 80, 25, 80}},
      {50, 200, {false, 25, 80, 50, 200}},  // room to spare: the top-left 80x25
      {24, 80, {true, 23, 80, 24, 80}},     // one row short: a row for the notice
      {30, 79, {true, 25, 79, 30, 79}},
      {10, 60, {true, 9, 60, 10, 60}},
      {1, 1, {true, 0, 1, 1, 1}},
      {0, 0, {true, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewFor(c.lines, c.cols), c.want) << c.lines << "x" << c.cols;
  }
  // The rows shown follow the cursor on a short terminal only.
  const View full = ViewFor(25, 80);
  const View short23 = ViewFor(24, 80);
  const View none = ViewFor(1, 80);
  const std::vector<std::tuple<View, int, int>> tops = {
      {full, 25, 0},    {full, 1, 0},    {short23, 1, 0},  {short23, 23, 0},
      {short23, 24, 1}, {short23, 25, 2}, {none, 10, 10}, {none, 25, 25},
  };
  for (const auto& [view, cursor, top] : tops) {
    EXPECT_EQ(TopRowFor(view, cursor), top) << view.rows << " rows, cursor on " << cursor;
  }
}

// The cells a drawing writes, as (row, col) pairs.
struct Written {
  std::vector<std::pair<int, int>> cells;
  std::vector<Cell> what;
  void operator()(int r, int c, const Cell& cell) {
    cells.emplace_back(r, c);
    what.push_back(cell);
  }
};

Written Draw(DrawnScreen& drawn, const View& view, const ScreenModel& frame, DrawnScreen::Plan* plan = nullptr,
             int scrolls = 0, bool cleared = false) {
  const DrawnScreen::Plan p = drawn.Begin(view, frame.row(), scrolls, cleared);
  if (plan != nullptr) *plan = p;
  Written w;
  drawn.Changes(frame, [&w](int r, int c, const Cell& cell) { w(r, c, cell); });
  return w;
}

TEST(TerminalRedraw, OnlyWhatChangedIsWritten) {
  const View full = ViewFor(25, 80);
  DrawnScreen drawn;
  ScreenModel s;
  s.Put("> hi");
  DrawnScreen::Plan plan;
  // The first drawing erases the terminal and writes every cell.
  EXPECT_EQ(Draw(drawn, full, s, &plan).cells.size(), 25U * 80U);
  EXPECT_EQ(plan, (DrawnScreen::Plan{true, 0, 0}));
  // Nothing changed: nothing written.
  EXPECT_TRUE(Draw(drawn, full, s, &plan).cells.empty());
  EXPECT_EQ(plan, (DrawnScreen::Plan{false, 0, 0}));
  // A key typed: its one cell.
  s.Put("!");
  Written w = Draw(drawn, full, s);
  ASSERT_EQ(w.cells.size(), 1U);
  EXPECT_EQ(w.cells[0], std::make_pair(0, 4));
  EXPECT_EQ(w.what[0].ch, '!');
  // Erased again: the cell goes back to the terminal's own blank.
  s.EraseBack();
  w = Draw(drawn, full, s);
  ASSERT_EQ(w.cells.size(), 1U);
  EXPECT_EQ(w.what[0].fg, kPlainBlankFg);
  // After Invalidate (a resize back to the same size, a resume) everything again.
  drawn.Invalidate();
  EXPECT_EQ(Draw(drawn, full, s, &plan).cells.size(), 25U * 80U);
  EXPECT_TRUE(plan.erase);
  // A new size is a new start too.
  EXPECT_EQ(Draw(drawn, ViewFor(30, 100), s, &plan).cells.size(), 25U * 80U);
  EXPECT_TRUE(plan.erase);
}

TEST(TerminalRedraw, TheTerminalScrollsAndOnlyTheNewRowIsWritten) {
  const View full = ViewFor(25, 80);
  DrawnScreen drawn;
  ScreenModel s;
  for (int i = 1; i <= 25; ++i) {
    s.Put("row " + std::to_string(i));
    if (i < 25) s.NewLine();
  }
  Draw(drawn, full, s);
  s.MarkShown();
  s.NewLine();
  s.Put("row 26");
  DrawnScreen::Plan plan;
  const Written w = Draw(drawn, full, s, &plan, s.pending_scrolls(), s.cleared());
  EXPECT_EQ(plan, (DrawnScreen::Plan{false, 1, 0}));
  // The bottom row came in blank and unknown: all of it, nothing above.
  ASSERT_EQ(w.cells.size(), 80U);
  for (const auto& [r, c] : w.cells) EXPECT_EQ(r, 24);
  // A clear, or as many scrolls as rows, is no scroll: the cells that differ are written.
  for (const auto& [scrolls, cleared] : std::vector<std::pair<int, bool>>{{1, true}, {25, false}, {30, false}}) {
    DrawnScreen d;
    Draw(d, full, s);
    Draw(d, full, s, &plan, scrolls, cleared);
    EXPECT_EQ(plan.scroll, 0) << scrolls << " " << cleared;
    EXPECT_FALSE(plan.erase);
  }
}

TEST(TerminalRedraw, AShortTerminalShowsTheRowsAroundTheCursor) {
  const View short23 = ViewFor(24, 80);
  DrawnScreen drawn;
  ScreenModel s;
  s.Put("top row");
  DrawnScreen::Plan plan;
  Written w = Draw(drawn, short23, s, &plan);
  EXPECT_EQ(plan.top, 0);
  EXPECT_EQ(w.cells.size(), 23U * 80U);  // the notice row is the backend's
  EXPECT_EQ(w.what[0].ch, 't');
  // The cursor on row 25: rows 3 to 25 are shown, every cell written again.
  s.GotoXY(1, 25);
  s.Put("bottom");
  w = Draw(drawn, short23, s, &plan);
  EXPECT_EQ(plan, (DrawnScreen::Plan{false, 0, 2}));
  EXPECT_EQ(w.cells.size(), 23U * 80U);
  EXPECT_EQ(w.cells[22 * 80], std::make_pair(22, 0));
  EXPECT_EQ(w.what[22 * 80].ch, 'b');
  // Narrow: the columns beyond the edge are never written.
  DrawnScreen narrow;
  w = Draw(narrow, ViewFor(30, 50), s);
  EXPECT_EQ(w.cells.size(), 25U * 50U);
  EXPECT_TRUE(std::all_of(w.cells.begin(), w.cells.end(), [](const auto& rc) { return rc.second < 50; }));
}

}  // namespace
}  // namespace morv
