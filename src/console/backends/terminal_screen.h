// The terminal console's output half: draws the screen model it is given with
// curses, in the terminal's top-left 80x25, every byte as its code page 437
// glyph (or an ASCII stand-in). The console shows often (before every key it
// reads); the terminal is drawn only when the program is about to wait, and
// then only what changed since the last drawing, from the model's own counts
// of what happened since (scrolls, a clearing, bells).
#pragma once

#include <array>
#include <string>

#include "console/drawing.h"
#include "console/screen.h"

namespace morv {

class TerminalScreen {
 public:
  explicit TerminalScreen(ScreenModel& model) : model_(model) {}

  // Whether the terminal's character set is UTF-8: known before curses starts,
  // for the last screen printed on the way out.
  void SetUtf8(bool utf8) { utf8_ = utf8; }
  // Once curses has the terminal, in the colours it has: the glyphs it can show,
  // and the screen drawn for the first time.
  void Begin(ColourMode mode);
  // Curses has let go of the terminal: nothing is drawn any more.
  void End() { active_ = false; }

  // The console has shown: what the model holds is to be drawn.
  void Shown() {
    shown_ = true;
    undrawn_ = true;
  }
  // Draws what was shown since the last drawing, its bells first (a few at most).
  void Draw();
  // Draws the whole screen again: a new size, the terminal back from the shell.
  void Redraw();
  // The screen as plain text, for the way out; empty while nothing was shown.
  [[nodiscard]] std::string LastScreen() const;
  // How many cells the last drawing handed to curses: what it found changed.
  [[nodiscard]] int cells_drawn() const { return cells_drawn_; }

 private:
  short PairFor(const CellLook& look);
  void PutCell(int row, int col, const Cell& cell);
  void DrawNotice(const View& view);
  void Paint(int scrolls, bool cleared);

  ScreenModel& model_;
  bool utf8_ = true;
  bool active_ = false;
  bool shown_ = false;    // the console has shown at least once
  bool undrawn_ = false;  // shown since the last drawing
  ColourMode mode_ = ColourMode::None;
  std::array<wchar_t, 256> glyph_{};
  std::array<std::array<short, 8>, 16> pairs_{};  // curses pair per (fg, bg); 0 = not made yet
  int next_pair_ = 1;                              // pair 0 is the terminal's own and stays unused
  DrawnScreen drawn_;                              // what the terminal holds
  int cells_drawn_ = 0;
};

}  // namespace morv
