#include "console/backends/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "console/backends/continued.h"
#include "console/backends/crash.h"
#include "console/codepage.h"
#include "console/errors.h"
#include "console/fdwrite.h"
#include "console/signals.h"

// term.h defines short macros for every capability (lines, columns, bell, ...).
#undef lines
#undef columns

namespace morv {

namespace {

// A terminfo string, or empty when the terminal has none.
std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  // Padding ("$<5>") is for the library's output routine, not for a raw write.
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

// What a crash writes to put the terminal's display back: attributes,
// colours, cursor, keypad, the alternate screen.
std::string EmergencyReset() {
  std::string reset;
  for (const char* cap : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) reset += Capability(cap);
  return reset;
}

// True when the terminal has hung up (its window was closed): a read then
// fails at once instead of waiting, and no SIGHUP need come.
bool TerminalGone() {
  pollfd p{0, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool LocaleIsUtf8() {
  const char* set = nl_langinfo(CODESET);
  if (set == nullptr) return false;
  std::string s(set);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "utf-8" || s == "utf8";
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

// The longest a key read waits before the pending-signal flag is looked at again.
constexpr int kPollMs = 50;
// Bells rung per showing; a run of bells sounds as a few.
constexpr int kBellLimit = 4;


}  // namespace

struct TerminalBackend::Impl {
  SCREEN* screen = nullptr;
  bool started = false;
  bool stopped = false;
  bool start_failed = false;  // curses could not take the terminal over
  bool utf8 = true;
  bool alternate_screen = false;
  ColourMode mode = ColourMode::None;
  std::array<wchar_t, 256> glyph{};
  std::array<std::array<short, 8>, 16> pairs{};  // curses pair per (fg, bg); 0 = not made yet
  int next_pair = 1;                              // pair 0 is the terminal's own and stays unused

  DrawnScreen drawn;  // what stdscr holds

  ScreenModel model;  // what the console writes

  ScreenModel frame;  // the last screen shown: for redraws and for the way out
  bool have_frame = false;
  // Shown but not drawn yet: the terminal is drawn when the program is about
  // to wait, so keys that are already typed are echoed in one go.
  bool dirty = false;
  int dirty_scrolls = 0;
  bool dirty_cleared = false;
  int dirty_bells = 0;
  TypeAhead typeahead;
  // Keys are read as bytes and decoded here, in every locale: what the
  // terminal sends is UTF-8 more often than the locale says.
  KeyDecoder keys{KeyDecoder::Source::Terminal, EscapeDelay()};

  bool Active() const { return started && !stopped; }

  short PairFor(const CellLook& look) {
    if (mode == ColourMode::None) return 0;
    // The game's own green on black is pair 0 (see Start).
    if (look.fg == COLOR_GREEN && look.bg == COLOR_BLACK) return 0;
    const auto f = static_cast<std::size_t>(look.fg & 15);
    const auto b = static_cast<std::size_t>(look.bg & 7);
    short& p = pairs[f][b];
    if (p != 0) return p;
    if (next_pair < std::min(COLOR_PAIRS, 32767)) {
      p = static_cast<short>(next_pair++);
      init_pair(p, look.fg, look.bg);
      return p;
    }
    // Every pair is taken (only on terminals with very few): borrow one on the same background.
    for (const auto& row : pairs) {
      if (row[b] != 0) return row[b];
    }
    return 1;
  }

  void PutCell(int row, int col, const Cell& cell) {
    if (cell.fg == kPlainBlankFg) {
      mvwaddch(stdscr, row, col, ' ');
      return;
    }
    const CellLook look = LookOf(cell, mode);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    const wchar_t text[2] = {glyph[cell.ch], L'\0'};
    cchar_t cc{};
    setcchar(&cc, text, attrs, PairFor(look), nullptr);
    // The bottom-right cell reports an error although it is drawn.
    mvwadd_wch(stdscr, row, col, &cc);
  }

  // The notice goes on the row below the rows shown.
  void DrawNotice(const View& view) {
    if (view.rows >= LINES) return;
    std::wstring wide;
    for (char32_t cp : CodePointsOf(SmallTerminalNotice(COLS, LINES, utf8))) wide.push_back(static_cast<wchar_t>(cp));
    if (static_cast<int>(wide.size()) > COLS) wide.resize(static_cast<std::size_t>(std::max(COLS, 0)));
    wattrset(stdscr, A_REVERSE | A_BOLD | COLOR_PAIR(PairFor(CellLook{COLOR_WHITE, COLOR_BLACK})));
    mvwaddnwstr(stdscr, view.rows, 0, wide.c_str(), static_cast<int>(wide.size()));
    wattrset(stdscr, A_NORMAL);
  }

  // Draws `frame`, which has scrolled `scrolls` rows since the last drawing
  // unless it was cleared, as DrawnScreen plans it.
  void Draw(int scrolls, bool cleared) {
    const View view = ViewFor(LINES, COLS);
    const DrawnScreen::Plan plan = drawn.Begin(view, frame.row(), scrolls, cleared);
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
    drawn.Changes(frame, [this](int r, int c, const Cell& cell) { PutCell(r, c, cell); });
    const int cursor_row = frame.row() - 1 - plan.top;
    if (cursor_row >= 0 && cursor_row < view.rows && view.cols > 0) {
      wmove(stdscr, cursor_row, std::min(frame.col() - 1, view.cols - 1));
    }
    wrefresh(stdscr);
  }

  void Flush() {
    if (!dirty || !Active()) return;
    for (int i = 0; i < std::min(dirty_bells, kBellLimit); ++i) beep();
    Draw(dirty_scrolls, dirty_cleared);
    dirty = false;
    dirty_scrolls = 0;
    dirty_cleared = false;
    dirty_bells = 0;
  }

  // After a stop, whatever sent it, the shell has had the terminal: its line
  // mode, maybe its own screen. Curses takes the terminal back as after any
  // escape to the shell (its modes, the alternate screen, the keypad) and the
  // whole screen is drawn again.
  void Resume() {
    if (!Active()) return;
    endwin();
    Redraw();
  }

  void Redraw() {
    dirty = false;
    dirty_scrolls = 0;
    dirty_cleared = false;
    drawn.Invalidate();
    if (have_frame) {
      Draw(0, false);
    } else {
      const View view = ViewFor(LINES, COLS);
      werase(stdscr);
      if (view.small) DrawNotice(view);
      wrefresh(stdscr);
    }
  }

  // One input from the terminal, waiting up to timeout_ms (less while an
  // Escape waits to be told from a sequence); false when none came.
  bool ReadInput(int timeout_ms) {
    if (TakeContinued()) Resume();
    if (const auto left = keys.WaitLeft()) timeout_ms = std::min(timeout_ms, static_cast<int>(left->count()));
    const SteadyTime start = std::chrono::steady_clock::now();
    wtimeout(stdscr, timeout_ms);
    const int ch = wgetch(stdscr);
    if (ch == ERR) {
      if (TerminalGone()) throw Terminated{SIGHUP};
      Take(keys.TimePassed(
          std::chrono::ceil<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)));
      return false;
    }
    if (ch == KEY_RESIZE) {
      Redraw();
    } else if (ch >= 0 && ch <= 0xFF) {
      Take(keys.Feed(static_cast<std::uint8_t>(ch)));
    }
    return true;
  }

  void Take(const Keys& got) {
    for (const Key& key : got) {
      if (key.kind == Key::Kind::Interrupt) throw Interrupted{};
      if (key.kind == Key::Kind::Suspend) {
        Suspend();
        continue;
      }
      typeahead.Keep(key);
    }
  }

  // Ctrl-Z: the terminal given back as at the way out (the shell's modes, its
  // screen, the cursor), the job stopped for the shell, and after `fg` the
  // terminal taken back and drawn whole, as after a stop from outside. Where
  // no shell would take the terminal, Ctrl-Z is an ignored key.
  void Suspend() {
    if (!Active() || !StopAllowed()) return;
    wattrset(stdscr, A_NORMAL);
    curs_set(1);
    endwin();
    PutBackTerminalModes();
    (void)StopForTheShell();
    (void)TakeContinued();  // taken back here, not again at the next read
    Redraw();
  }
};

bool TerminalBackend::Usable() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  int err = 0;
  // With an error pointer setupterm reports instead of printing and exiting.
  if (setupterm(term, 1, &err) != OK) return false;
  const bool addressable = !Capability("cup").empty();
  del_curterm(cur_term);
  return addressable;
}

TerminalBackend::TerminalBackend() : impl_(std::make_unique<Impl>()) {}

TerminalBackend::~TerminalBackend() { Stop(); }

void TerminalBackend::Start() {
  Impl& m = *impl_;
  if (m.started) return;
  // Our own handlers first: curses then leaves SIGINT, SIGTERM and SIGHUP to us.
  InstallSignalHandlers();
  WatchForContinue();
  m.utf8 = LocaleIsUtf8();
  KeepTerminalModes(0);
  errno = 0;
  m.screen = newterm(nullptr, stdout, stdin);
  if (m.screen == nullptr && errno == ENOMEM) EndForLackOfMemory();
  if (m.screen == nullptr) {
    m.start_failed = true;
    throw IoError{ENOTTY, "Start (terminal)"};
  }
  m.started = true;
  ArmCrashHandlers(EmergencyReset());
  m.alternate_screen = !Capability("smcup").empty();
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Key sequences are decoded by the key layer, so curses leaves them as bytes.
  keypad(stdscr, FALSE);
  meta(stdscr, TRUE);
  idlok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Keys waiting must not hold back the drawing: a pause would show nothing.
  typeahead(-1);
  curs_set(1);
  if (std::getenv("NO_COLOR") == nullptr && has_colors()) {
    start_color();
    // Curses ends every refresh in pair 0. Made the game's green on black, that
    // costs nothing; any other pair 0 costs two colour changes per typed key.
    assume_default_colors(COLOR_GREEN, COLOR_BLACK);
    m.mode = COLORS >= 16 ? ColourMode::Sixteen : ColourMode::Eight;
  }
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    char32_t cp = ShownGlyph(byte, m.utf8);
    // A glyph the terminal would draw wider or narrower than one cell would shift the row.
    if (m.utf8 && wcwidth(static_cast<wchar_t>(cp)) != 1) cp = ShownGlyph(byte, false);
    m.glyph[static_cast<std::size_t>(b)] = static_cast<wchar_t>(cp);
  }
  m.Redraw();
}

OutputSink* TerminalBackend::Output() { return &impl_->model; }

ScreenModel& TerminalBackend::screen() { return impl_->model; }

void TerminalBackend::Show() {
  Impl& m = *impl_;
  ScreenModel& screen = m.model;
  const int scrolls = screen.pending_scrolls();
  const bool cleared = screen.cleared();
  const int bells = screen.pending_bells();
  screen.MarkShown();
  m.frame = screen;
  m.have_frame = true;
  if (cleared) {
    m.dirty_cleared = true;
    m.dirty_scrolls = scrolls;  // the scrolls since the clear
  } else {
    m.dirty_scrolls = std::min(m.dirty_scrolls + scrolls, ScreenModel::kRows);
  }
  m.dirty_bells = std::min(m.dirty_bells + bells, kBellLimit);
  m.dirty = true;
}

Key TerminalBackend::NextKey() {
  Impl& m = *impl_;
  for (;;) {
    if (const auto key = m.typeahead.Take(PendingSignal())) return *key;
    if (!m.Active()) throw EndOfInput{};
    if (m.ReadInput(0)) continue;  // already typed: no need to draw before taking it
    m.Flush();
    m.ReadInput(kPollMs);
  }
}

void TerminalBackend::WaitUntil(SteadyTime deadline) {
  Impl& m = *impl_;
  ThrowIfSignalled();
  if (deadline == SteadyTime::min()) {
    // No time passes, so there is nothing to see yet: only take what was typed
    // so far, so that an interrupt is seen.
    if (m.Active()) {
      for (int i = 0; i < 64 && m.ReadInput(0); ++i) {
      }
    }
    ThrowIfSignalled();
    return;
  }
  m.Flush();
  for (;;) {
    ThrowIfSignalled();
    const SteadyTime now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int wait = static_cast<int>(std::min<long long>(left, kPollMs));
    if (m.Active()) {
      m.ReadInput(wait);
    } else {
      timespec ts{0, static_cast<long>(wait) * 1000000L};
      ::nanosleep(&ts, nullptr);
    }
  }
}

void TerminalBackend::Stop() {
  Impl& m = *impl_;
  if (m.start_failed) {
    // The terminal was never taken over: what was written goes out as it stands.
    m.start_failed = false;
    if (m.have_frame) (void)WriteAll(1, FrameText(m.frame, m.utf8));
    return;
  }
  if (!m.Active()) return;
  // Without an alternate screen what is drawn stays there after the exit.
  if (!m.alternate_screen) m.Flush();
  m.stopped = true;
  wattrset(stdscr, A_NORMAL);
  curs_set(1);
  endwin();
  // endwin puts back what curses saved; this puts back what was there before curses looked.
  PutBackTerminalModes();
  DisarmCrashHandlers();
  delscreen(m.screen);
  m.screen = nullptr;
  // Leaving the alternate screen took the last screen away: put it where the user can read it.
  // (A failed write means the terminal is gone: nothing more can be shown.)
  if (m.alternate_screen && m.have_frame) (void)WriteAll(1, FrameText(m.frame, m.utf8));
}

}  // namespace morv
