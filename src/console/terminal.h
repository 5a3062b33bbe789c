// The terminal console: draws the screen model in the terminal's top-left
// 80x25 with ncurses, every byte as its code page 437 glyph, and reads keys.
// It restores the terminal on every way out.
#pragma once

#include <deque>
#include <memory>
#include <string_view>

#include "console/backend.h"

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
  void Start();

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
