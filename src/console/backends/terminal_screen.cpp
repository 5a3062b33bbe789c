#include "console/backends/terminal_screen.h"

#include <curses.h>

#include <algorithm>
#include <cwchar>

#include "console/codepage.h"

namespace morv {
namespace {

// Bells rung per drawing; a run of bells sounds as a few.
constexpr int kBellLimit = 4;

}  // namespace

void TerminalScreen::Begin(ColourMode mode) {
  mode_ = mode;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    char32_t cp = ShownGlyph(byte, utf8_);
    // A glyph the terminal would draw wider or narrower than one cell would shift the row.
    if (utf8_ && wcwidth(static_cast<wchar_t>(cp)) != 1) cp = ShownGlyph(byte, false);
    glyph_[static_cast<std::size_t>(b)] = static_cast<wchar_t>(cp);
  }
  active_ = true;
  Redraw();
}

short TerminalScreen::PairFor(const CellLook& look) {
  if (mode_ == ColourMode::None) return 0;
  // The game's own green on black is pair 0 (see TerminalBackend::Start).
  if (look.fg == COLOR_GREEN && look.bg == COLOR_BLACK) return 0;
  const auto f = static_cast<std::size_t>(look.fg & 15);
  const auto b = static_cast<std::size_t>(look.bg & 7);
  short& p = pairs_[f][b];
  if (p != 0) return p;
  if (next_pair_ < std::min(COLOR_PAIRS, 32767)) {
    p = static_cast<short>(next_pair_++);
    init_pair(p, look.fg, look.bg);
    return p;
  }
  // Every pair is taken (only on terminals with very few): borrow one on the same background.
  for (const auto& row : pairs_) {
    if (row[b] != 0) return row[b];
  }
  return 1;
}

void TerminalScreen::PutCell(int row, int col, const Cell& cell) {
  ++cells_drawn_;
  if (cell.fg == kPlainBlankFg) {
    // In the window's own attributes, as a scroll or an erase leaves it; the
    // wide call, as for every other cell (the narrow one is code of its own).
    const wchar_t blank[2] = {L' ', L'\0'};
    cchar_t cc{};
    setcchar(&cc, blank, A_NORMAL, 0, nullptr);
    mvwadd_wch(stdscr, row, col, &cc);
    return;
  }
  const CellLook look = LookOf(cell, mode_);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  const wchar_t text[2] = {glyph_[cell.ch], L'\0'};
  cchar_t cc{};
  setcchar(&cc, text, attrs, PairFor(look), nullptr);
  // The bottom-right cell reports an error although it is drawn.
  mvwadd_wch(stdscr, row, col, &cc);
}

// The notice goes on the row below the rows shown.
void TerminalScreen::DrawNotice(const View& view) {
  if (view.rows >= LINES) return;
  std::wstring wide;
  for (char32_t cp : CodePointsOf(SmallTerminalNotice(COLS, LINES, utf8_))) wide.push_back(static_cast<wchar_t>(cp));
  if (static_cast<int>(wide.size()) > COLS) wide.resize(static_cast<std::size_t>(std::max(COLS, 0)));
  wattrset(stdscr, A_REVERSE | A_BOLD | COLOR_PAIR(PairFor(CellLook{COLOR_WHITE, COLOR_BLACK})));
  mvwaddnwstr(stdscr, view.rows, 0, wide.c_str(), static_cast<int>(wide.size()));
  wattrset(stdscr, A_NORMAL);
}

// Draws the model, which has scrolled `scrolls` rows since the last drawing
// unless it was cleared, as DrawnScreen plans it.
void TerminalScreen::Paint(int scrolls, bool cleared) {
  const View view = ViewFor(LINES, COLS);
  const DrawnScreen::Plan plan = drawn_.Begin(view, model_.row(), scrolls, cleared);
  cells_drawn_ = 0;
  if (plan.erase) {
    werase(stdscr);
    clearok(stdscr, TRUE);
    if (view.small) DrawNotice(view);
  } else if (plan.scroll > 0) {
    wsetscrreg(stdscr, 0, view.rows - 1);
    scrollok(stdscr, TRUE);
    wscrl(stdscr, plan.scroll);
    scrollok(stdscr, FALSE);
  }
  drawn_.Changes(model_, [this](int r, int c, const Cell& cell) { PutCell(r, c, cell); });
  const int cursor_row = model_.row() - 1 - plan.top;
  if (cursor_row >= 0 && cursor_row < view.rows && view.cols > 0) {
    wmove(stdscr, cursor_row, std::min(model_.col() - 1, view.cols - 1));
  }
  wrefresh(stdscr);
}

void TerminalScreen::Draw() {
  if (!undrawn_ || !active_) return;
  for (int i = 0; i < std::min(model_.pending_bells(), kBellLimit); ++i) beep();
  Paint(model_.pending_scrolls(), model_.cleared());
  model_.MarkShown();
  undrawn_ = false;
}

void TerminalScreen::Redraw() {
  if (!active_) return;
  // Everything is drawn anew; the bells still wait for their drawing.
  undrawn_ = false;
  model_.MarkDrawn();
  drawn_.Invalidate();
  if (shown_) {
    Paint(0, false);
  } else {
    const View view = ViewFor(LINES, COLS);
    werase(stdscr);
    if (view.small) DrawNotice(view);
    wrefresh(stdscr);
  }
}

std::string TerminalScreen::LastScreen() const { return shown_ ? FrameText(model_, utf8_) : std::string(); }

}  // namespace morv
