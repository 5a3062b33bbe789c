// The terminal console: draws the screen model in the terminal's top-left
// 80x25 with ncurses, every byte as its code page 437 glyph, and reads keys.
// It restores the terminal on every way out.
//
// Every byte on the screen reaches curses as a printable glyph (or an ASCII
// stand-in), never as a control character, so no word file and no typed text
// can send an escape sequence to the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "console/backend.h"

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

class TerminalBackend final : public Backend {
 public:
  // True when the terminal named by TERM is known and can be driven.
  static bool Usable();

  TerminalBackend();
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Takes over the terminal (raw keys, no echo, colours, hidden scrollback).
  // When curses cannot, throws IoError; Stop() then prints the last screen
  // (the report of that failure) as plain text.
  void Start() override;

  void Wrote(std::string_view /*bytes*/) override {}
  void LineEnd() override {}
  void LineAccepted(std::string_view /*line*/) override {}
  void Show(ScreenModel& screen) override;
  Key NextKey() override;
  void WaitUntil(SteadyTime deadline) override;
  // Gives the terminal back as it was and prints the last screen there.
  void Stop() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morv
