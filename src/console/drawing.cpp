/*
 * Decides what a terminal must be sent by comparing each new frame with a held copy of the cells
 * last written. Begin has to come first for a frame: it stores the view and top row and shifts or
 * forgets held cells, and Changes relies on all of that. Frames are compared in the form RowToDraw
 * gives them, so blanks that look alike do not cause writes. Model rows and columns count from 1,
 * array and terminal ones from 0.
 */
#include "console/drawing.h"

#include <algorithm>

#include "console/codepage.h"

namespace morv {

// The mask drops the bright bit, so 12 becomes 4 and gives 1; callers add brightness themselves.
short CursesColourOf(int dos_colour) {
  static constexpr std::array<short, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[static_cast<std::size_t>(dos_colour & 7)];
}

CellLook LookOf(const Cell& cell, ColourMode mode) {
  CellLook look;
  look.blink = cell.blink;
  const bool bright = cell.fg >= 8;
  switch (mode) {
    case ColourMode::None:
      look.bold = bright;
      look.reverse = (cell.bg & 7) != 0;
      break;
    case ColourMode::Eight:
      look.fg = CursesColourOf(cell.fg);
      look.bg = CursesColourOf(cell.bg);
      look.bold = bright;
      break;
    case ColourMode::Sixteen:
      // Bright yellow, 14, becomes 3 + 8 = 11 here, while Eight gives 3 with bold.
      look.fg = static_cast<short>(CursesColourOf(cell.fg) + (bright ? 8 : 0));
      look.bg = CursesColourOf(cell.bg);
      break;
  }
  return look;
}

char32_t ShownGlyph(std::uint8_t byte, bool utf8) {
  if (utf8) return GlyphOf(byte);
  const char c = AsciiStandIn(byte);
  // Where char is signed, upper-half bytes are negative and the first test catches them.
  if (c < 0x20 || c > 0x7E) return U'?';
  return static_cast<char32_t>(c);
}

namespace {

bool IsBlank(const Cell& c) { return c.ch == ' ' || c.ch == 0; }

}  // namespace

std::array<Cell, ScreenModel::kCols> RowToDraw(const ScreenModel& screen, int row) {
  constexpr int kCols = ScreenModel::kCols;
  std::array<Cell, kCols> out{};
  for (int c = 0; c < kCols; ++c) out[static_cast<std::size_t>(c)] = screen.At(c + 1, row);
  auto at = [&](int c) -> Cell& { return out[static_cast<std::size_t>(c)]; };
  // Ends as the count of columns before the trailing blanks on black; a coloured blank stops the
  // trim because its background shows.
  int tail = kCols;
  while (tail > 0 && IsBlank(at(tail - 1)) && at(tail - 1).bg == 0) --tail;
  // Blanks inside the row: the foreground of the text on their left on the
  // same background, else of the text on their right, else light grey.
  std::array<int, kCols> right_fg{};
  int next = -1;
  // -1 equals no cell's background, so blanks with no text to their right get no colour from
  // there.
  int next_bg = -1;
  for (int c = kCols - 1; c >= 0; --c) {
    if (!IsBlank(at(c))) {
      next = at(c).fg;
      next_bg = at(c).bg;
    }
    right_fg[static_cast<std::size_t>(c)] = (next_bg == at(c).bg) ? next : -1;
  }
  int left = -1;
  int left_bg = -1;
  for (int c = 0; c < kCols; ++c) {
    Cell& cell = at(c);
    if (!IsBlank(cell)) {
      left = cell.fg;
      left_bg = cell.bg;
      continue;
    }
    if (c >= tail) {
      cell = Cell{' ', kPlainBlankFg, 0, false};
      continue;
    }
    int fg = 7;
    if (left >= 0 && left_bg == cell.bg) {
      fg = left;
    } else if (right_fg[static_cast<std::size_t>(c)] >= 0) {
      fg = right_fg[static_cast<std::size_t>(c)];
    }
    // Byte 0 becomes a space here, so both kinds of blank compare equal.
    cell = Cell{' ', static_cast<std::uint8_t>(fg), cell.bg, cell.blink};
  }
  return out;
}

std::string FrameText(const ScreenModel& screen, bool utf8) {
  auto blank = [&](int col, int row) { return IsBlank(screen.At(col, row)); };
  auto row_end = [&](int row) {
    // Background is ignored here, unlike in RowToDraw, since plain text cannot show it.
    int end = ScreenModel::kCols;
    while (end > 0 && blank(end, row)) --end;
    return end;
  };
  int last = 0;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    if (row_end(row) > 0) last = row;
  }
  std::string out;
  for (int row = 1; row <= last; ++row) {
    const int end = row_end(row);
    for (int col = 1; col <= end; ++col) AppendUtf8(out, ShownGlyph(screen.At(col, row).ch, utf8));
    out.push_back('\n');
  }
  return out;
}

std::string SmallTerminalNotice(int cols, int lines, bool utf8) {
  const std::string dash = utf8 ? " \u2014 " : " - ";
  const std::string size = std::to_string(cols) + "x" + std::to_string(lines);
  // The longest that fits the width; the dash takes one column.
  const std::string forms[] = {
      "morv needs an 80x25 terminal (this one is " + size + ")" + dash + "make this window larger",
      "morv needs an 80x25 terminal" + dash + "make this window larger",
      "make this window 80x25",
      "80x25",
  };
  auto width = [](const std::string& t) {
    // Counts bytes that are not UTF-8 continuations, so the three-byte dash counts once.
    return static_cast<int>(std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  };
  for (const std::string& f : forms) {
    if (width(f) <= cols) return f;
  }
  // Below five columns nothing fits, and the result is wider than cols.
  return forms[3];
}

View ViewFor(int lines, int cols) {
  View v;
  v.lines = lines;
  v.columns = cols;
  v.small = lines < ScreenModel::kRows || cols < ScreenModel::kCols;
  v.cols = std::clamp(cols, 0, ScreenModel::kCols);
  // With 20 lines, 19 rows are shown; with 30 lines but too few columns, 29 is clamped to 25.
  v.rows = v.small ? std::clamp(lines - 1, 0, ScreenModel::kRows) : ScreenModel::kRows;
  return v;
}

int TopRowFor(const View& view, int cursor_row) {
  if (!view.small) return 0;
  // With 19 rows and the cursor on row 22 the top is 3, showing model rows 4 to 22; it never
  // exceeds 6.
  return std::clamp(cursor_row - view.rows, 0, ScreenModel::kRows - view.rows);
}

namespace {

// A cell that stands for "not known to be drawn": no model cell has this colour.
constexpr Cell kUnknown{1, 0xFF, 0xFF, false};

}  // namespace

void DrawnScreen::Forget() {
  for (auto& row : held_) row.fill(kUnknown);
}

DrawnScreen::Plan DrawnScreen::Begin(const View& view, int cursor_row, int scrolls, bool cleared) {
  if (view != view_) {
    view_ = view;
    erase_ = true;
  }
  Plan plan;
  plan.top = TopRowFor(view, cursor_row);
  if (erase_) {
    plan.erase = true;
    erase_ = false;
    Forget();
  } else if (plan.top != top_) {
    // Each held row now stands for another model row, so all are rewritten, without an erase.
    Forget();
  } else if (!cleared && scrolls > 0 && scrolls < view.rows) {
    // The terminal scrolls by itself what it holds; the rows it brings in are unknown.
    plan.scroll = scrolls;
    const auto n = static_cast<std::ptrdiff_t>(scrolls);
    const auto rows = static_cast<std::ptrdiff_t>(view.rows);
    // With 25 rows and a scroll of 2, rows 2 to 24 move to 0 to 22, and 23 and 24 become unknown.
    std::move(held_.begin() + n, held_.begin() + rows, held_.begin());
    for (auto r = rows - n; r < rows; ++r) held_[static_cast<std::size_t>(r)].fill(kUnknown);
  }
  top_ = plan.top;
  return plan;
}

void DrawnScreen::Changes(const ScreenModel& frame, const std::function<void(int, int, const Cell&)>& put) {
  for (int r = 0; r < view_.rows; ++r) {
    const auto want = RowToDraw(frame, top_ + r + 1);
    auto& have = held_[static_cast<std::size_t>(r)];
    for (int c = 0; c < view_.cols; ++c) {
      const auto i = static_cast<std::size_t>(c);
      if (have[i] != want[i]) {
        put(r, c, want[i]);
        have[i] = want[i];
      }
    }
  }
}

}  // namespace morv
