// The terminal console's input half: keys read from curses as bytes and
// decoded by the key layer in every locale (what a terminal sends is UTF-8
// more often than the locale says), kept as type-ahead until a line wants
// them; a new size and a return from a stop have the output half redraw.
#pragma once

#include <optional>

#include "console/backends/terminal_screen.h"
#include "console/keys.h"

namespace morv {

class TerminalKeys {
 public:
  explicit TerminalKeys(TerminalScreen& screen);

  // One input from the terminal, waiting up to timeout_ms (less while an
  // Escape waits to be told from a sequence); false when none came. Throws
  // Interrupted at Ctrl-C, Terminated when the terminal has hung up.
  bool Read(int timeout_ms);
  // The next key typed ahead, unless a signal is pending.
  std::optional<Key> Take(int pending_signal) { return typeahead_.Take(pending_signal); }

 private:
  void Keep(const Keys& got);
  void Suspend();

  TerminalScreen& screen_;
  TypeAhead typeahead_;
  KeyDecoder keys_;
};

}  // namespace morv
