#include "console/backends/terminal.h"

// The curses session: taking the terminal over and giving it back on every
// way out. The drawing is the output half's (terminal_screen.h), the keys the
// input half's (terminal_keys.h).
#include <curses.h>
#include <langinfo.h>
#include <term.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/backends/continued.h"
#include "console/backends/crash.h"
#include "console/backends/terminal_keys.h"
#include "console/backends/terminal_screen.h"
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

bool LocaleIsUtf8() {
  const char* set = nl_langinfo(CODESET);
  if (set == nullptr) return false;
  std::string s(set);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s == "utf-8" || s == "utf8";
}

// The longest a key read waits before the pending-signal flag is looked at again.
constexpr int kPollMs = 50;

}  // namespace

struct TerminalBackend::Impl {
  SCREEN* screen = nullptr;
  bool started = false;
  bool stopped = false;
  bool start_failed = false;  // curses could not take the terminal over
  bool alternate_screen = false;
  ScreenModel model;  // what the console writes
  TerminalScreen out{model};
  TerminalKeys in{out};

  bool Active() const { return started && !stopped; }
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
  m.out.SetUtf8(LocaleIsUtf8());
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
  ColourMode mode = ColourMode::None;
  if (std::getenv("NO_COLOR") == nullptr && has_colors()) {
    start_color();
    // Curses ends every refresh in pair 0. Made the game's green on black, that
    // costs nothing; any other pair 0 costs two colour changes per typed key.
    assume_default_colors(COLOR_GREEN, COLOR_BLACK);
    mode = COLORS >= 16 ? ColourMode::Sixteen : ColourMode::Eight;
  }
  m.out.Begin(mode);
}

OutputSink* TerminalBackend::Output() { return &impl_->model; }

ScreenModel& TerminalBackend::screen() { return impl_->model; }

// Nothing is drawn yet: the terminal is drawn when the program is about to
// wait, so keys that are already typed are echoed in one go.
void TerminalBackend::Show() { impl_->out.Shown(); }

Key TerminalBackend::NextKey() {
  Impl& m = *impl_;
  for (;;) {
    if (const auto key = m.in.Take(PendingSignal())) return *key;
    if (!m.Active()) throw EndOfInput{};
    if (m.in.Read(0)) continue;  // already typed: no need to draw before taking it
    m.out.Draw();
    m.in.Read(kPollMs);
  }
}

void TerminalBackend::WaitUntil(SteadyTime deadline) {
  Impl& m = *impl_;
  ThrowIfSignalled();
  if (deadline == SteadyTime::min()) {
    // No time passes, so there is nothing to see yet: only take what was typed
    // so far, so that an interrupt is seen.
    if (m.Active()) {
      for (int i = 0; i < 64 && m.in.Read(0); ++i) {
      }
    }
    ThrowIfSignalled();
    return;
  }
  m.out.Draw();
  for (;;) {
    ThrowIfSignalled();
    const SteadyTime now = std::chrono::steady_clock::now();
    if (now >= deadline) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    const int wait = static_cast<int>(std::min<long long>(left, kPollMs));
    if (m.Active()) {
      m.in.Read(wait);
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
    (void)WriteAll(1, m.out.LastScreen());
    return;
  }
  if (!m.Active()) return;
  // Without an alternate screen what is drawn stays there after the exit.
  if (!m.alternate_screen) m.out.Draw();
  m.out.End();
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
  if (m.alternate_screen) (void)WriteAll(1, m.out.LastScreen());
}

}  // namespace morv
