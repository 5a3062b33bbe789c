#include "console/backends/terminal_keys.h"

#include <curses.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "console/backends/continued.h"
#include "console/backends/crash.h"
#include "console/errors.h"

namespace morv {
namespace {

// True when the terminal has hung up (its window was closed): a read then
// fails at once instead of waiting, and no SIGHUP need come.
bool TerminalGone() {
  pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// How long an Escape waits for the rest of a sequence: ESCDELAY (milliseconds)
// when the user set it, as curses would take it.
std::chrono::milliseconds EscapeDelay() {
  const char* env = std::getenv("ESCDELAY");
  if (env != nullptr && *env != '\0') {
    char* end = nullptr;
    const long ms = std::strtol(env, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) return std::chrono::milliseconds{ms};
  }
  return KeyDecoder::kEscapeDelay;
}

}  // namespace

TerminalKeys::TerminalKeys(TerminalScreen& screen)
    : screen_(screen), keys_(KeyDecoder::Source::Terminal, EscapeDelay()) {}

bool TerminalKeys::Read(int timeout_ms) {
  if (TakeContinued()) {
    // After a stop, whatever sent it, the shell has had the terminal: its line
    // mode, maybe its own screen. Curses takes the terminal back as after any
    // escape to the shell (its modes, the alternate screen, the keypad) and the
    // whole screen is drawn again.
    endwin();
    screen_.Redraw();
  }
  if (const auto left = keys_.WaitLeft()) timeout_ms = std::min(timeout_ms, static_cast<int>(left->count()));
  const auto start = std::chrono::steady_clock::now();
  wtimeout(stdscr, timeout_ms);
  const int ch = wgetch(stdscr);
  if (ch == ERR) {
    if (TerminalGone()) throw Terminated{SIGHUP};
    Keep(keys_.TimePassed(std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)));
    return false;
  }
  if (ch == KEY_RESIZE) {
    screen_.Redraw();
  } else if (ch >= 0 && ch <= 0xFF) {
    Keep(keys_.Feed(static_cast<std::uint8_t>(ch)));
  }
  return true;
}

void TerminalKeys::Keep(const Keys& got) {
  for (const Key& key : got) {
    if (key.kind == Key::Kind::Interrupt) throw Interrupted{};
    if (key.kind == Key::Kind::Suspend) {
      Suspend();
      continue;
    }
    typeahead_.Keep(key);
  }
}

// Ctrl-Z: the terminal given back as at the way out (the shell's modes, its
// screen, the cursor), the job stopped for the shell, and after `fg` the
// terminal taken back and drawn whole, as after a stop from outside. Where
// no shell would take the terminal, Ctrl-Z is an ignored key.
void TerminalKeys::Suspend() {
  if (!StopAllowed()) return;
  wattrset(stdscr, A_NORMAL);
  curs_set(1);
  endwin();
  PutBackTerminalModes();
  (void)StopForTheShell();
  (void)TakeContinued();  // taken back here, not again at the next read
  screen_.Redraw();
}

}  // namespace morv
