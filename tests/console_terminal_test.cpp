// The terminal backend's pure parts: colours, what a row is drawn as,
// the text left behind after the exit. Its life in a real terminal is checked
// by tests/terminal/tmux_check.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "console/codepage.h"
#include "console/errors.h"
#include "console/screen.h"
#include "console/terminal.h"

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

// Sets TERM for one test and puts it back.
class TermVariable {
 public:
  explicit TermVariable(const char* value) {
    if (const char* old = std::getenv("TERM")) old_ = old;
    if (value == nullptr) {
      unsetenv("TERM");
    } else {
      setenv("TERM", value, 1);
    }
  }
  ~TermVariable() {
    if (old_) {
      setenv("TERM", old_->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }
  TermVariable(const TermVariable&) = delete;
  TermVariable& operator=(const TermVariable&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(TerminalUsable, OnlyKnownTerminalsThatCanMoveTheCursor) {
  struct Case {
    const char* term;
    bool usable;
  };
  for (const Case& c : std::vector<Case>{{nullptr, false},
                                         {"", false},
                                         {"dumb", false},
                                         {"no-such-terminal-here", false},
                                         {"xterm", true},
                                         {"screen", true}}) {
    TermVariable t(c.term);
    EXPECT_EQ(TerminalBackend::Usable(), c.usable) << (c.term ? c.term : "(unset)");
  }
}

TEST(TerminalBackendLife, NeverStartedIsHarmless) {
  TerminalBackend b;
  ScreenModel s;
  s.Put("hello");
  b.Show(s);
  EXPECT_EQ(s.pending_scrolls(), 0);
  b.WaitUntil(SteadyTime::min());
  EXPECT_THROW(b.NextKey(), EndOfInput);
  testing::internal::CaptureStdout();
  b.Stop();
  b.Stop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TerminalBackendLife, AStartThatFailsIsAnErrorAndTheStopPrintsWhatWasWritten) {
  TermVariable t("no-such-terminal-here");
  TerminalBackend b;
  try {
#if defined(__SANITIZE_ADDRESS__)
    // Curses keeps the little it set up for a terminal it could not open.
    __lsan::ScopedDisabler curses_keeps_it;
#endif
    b.Start();
    ADD_FAILURE() << "curses took over a terminal it does not know";
  } catch (const IoError& e) {
    EXPECT_EQ(e.error_number, ENOTTY);
    EXPECT_EQ(e.location, "Start (terminal)");
  }
  ScreenModel s;
  s.Put("Runtime error 25 at Start (terminal).");
  b.Show(s);
  testing::internal::CaptureStdout();
  b.Stop();
  b.Stop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Runtime error 25 at Start (terminal).\n");
}

}  // namespace
}  // namespace morv
