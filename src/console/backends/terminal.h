// The terminal console: draws the screen model in the terminal's top-left
// 80x25 with ncurses, every byte as its code page 437 glyph, and reads keys.
// It restores the terminal on every way out.
//
// Every byte on the screen reaches curses as a printable glyph (or an ASCII
// stand-in), never as a control character, so no word file and no typed text
// can send an escape sequence to the terminal.
#pragma once

#include <memory>
#include <string_view>

#include "console/backend.h"
#include "console/drawing.h"

namespace morv {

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

  // The screen model it draws.
  OutputSink* Output() override;
  ScreenModel& screen();
  void Show() override;
  Key NextKey() override;
  void WaitUntil(SteadyTime deadline) override;
  // Gives the terminal back as it was and prints the last screen there.
  void Stop() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morv
