// The terminal console's drawing, without curses: how a cell looks in curses'
// colour numbers, what a row is drawn as, how the 80x25 model fits a terminal
// of any size, and which cells a drawing has to write. The terminal backend
// only carries out what these say.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "console/screen.h"

namespace morv {

// How colours can be shown: not at all (NO_COLOR, a monochrome terminal),
// with eight colours (bright foregrounds as bold) or with sixteen.
enum class ColourMode : std::uint8_t { None, Eight, Sixteen };

// How one cell is drawn, in curses' terms.
struct CellLook {
  short fg = -1;  // curses colour number; -1 without colours
  short bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;  // without colours: a cell whose background is not black
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

// Curses numbers its colours in ANSI order (red before blue): DOS 0..7 map to
// 0, 4, 2, 6, 1, 5, 3, 7.
short CursesColourOf(int dos_colour);
CellLook LookOf(const Cell& cell, ColourMode mode);

// What is shown for a byte: its glyph, or its ASCII stand-in when the locale
// is not UTF-8. Always a printable character.
char32_t ShownGlyph(std::uint8_t byte, bool utf8);

// A model row as it is drawn, the same to the eye cell by cell: blanks on black
// at the end of the row become the terminal's own blank (foreground
// kPlainBlankFg), which a scroll or an erase leaves there anyway; other blanks
// take the foreground of the text beside them, so a run of text is one colour
// and the terminal is not sent a colour change for every space.
inline constexpr std::uint8_t kPlainBlankFg = 0xFE;
std::array<Cell, ScreenModel::kCols> RowToDraw(const ScreenModel& screen, int row);

// The screen as plain text for the terminal after the program has left it:
// rows 1 to the last row that shows anything, trailing blanks trimmed, each
// ended by "\n".
std::string FrameText(const ScreenModel& screen, bool utf8);

// The notice shown while the terminal is smaller than 80x25: the longest form
// that fits in `cols` columns.
std::string SmallTerminalNotice(int cols, int lines, bool utf8);

// How the model fits a terminal of `lines` x `cols`: all of it on 80x25 or
// more; on a smaller one the rows and columns there is room for, with one row
// kept below them for the notice.
struct View {
  bool small = false;
  int rows = ScreenModel::kRows;  // model rows shown
  int cols = ScreenModel::kCols;  // model columns shown
  int lines = -1;                 // the terminal's own size: a new one is drawn afresh
  int columns = -1;
  friend bool operator==(const View&, const View&) = default;
};
View ViewFor(int lines, int cols);

// The model row (0-based) shown on the terminal's first row: on a short
// terminal the rows shown follow the cursor (model row `cursor_row`, from 1),
// so the line being typed stays in view.
int TopRowFor(const View& view, int cursor_row);

// What the terminal holds, cell by cell, and what a drawing has to do to make
// it show a frame: erase it all, let it scroll, and write the cells that differ.
class DrawnScreen {
 public:
  struct Plan {
    bool erase = false;  // blank the terminal first (and show the notice on a small one)
    int scroll = 0;      // scroll the rows shown up by this many first
    int top = 0;         // TopRowFor the frame
    friend bool operator==(const Plan&, const Plan&) = default;
  };

  // Nothing on the terminal can be trusted (a resize, a resume): the next
  // drawing erases it and writes every cell.
  void Invalidate() { erase_ = true; }
  // Plans the drawing of a frame whose cursor is on `cursor_row`, which has
  // scrolled `scrolls` rows since the last one unless it was `cleared`.
  Plan Begin(const View& view, int cursor_row, int scrolls, bool cleared);
  // Calls put(row, col, cell), terminal row and column from 0, for every cell
  // shown whose drawn form (RowToDraw) differs from what the terminal holds,
  // and takes it as held.
  void Changes(const ScreenModel& frame, const std::function<void(int, int, const Cell&)>& put);

 private:
  void Forget();
  std::array<std::array<Cell, ScreenModel::kCols>, ScreenModel::kRows> held_{};
  View view_;
  bool erase_ = true;
  int top_ = 0;
};

}  // namespace morv
