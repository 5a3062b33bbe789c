// A small program that drives the console on the terminal backend, for the
// tests that run it inside a real terminal (tmux). It shows a known screen,
// then answers lines typed at its "> " prompt:
//   quit       writes "duck" and ends with status 0
//   pause [MS] writes "pausing", pauses MS ms (real time, 2500 if none), writes "paused"
//   flood N    writes N numbered lines of text, scrolling the screen
//   scroll N   the same, with a pause of 1 ms after each line, so each is drawn
//   flash      the acid flash
//   clear      clears the screen
//   bell       rings the bell
//   crash      aborts, as a bug would
// anything else is echoed back as "you typed [LINE]". The ways out are those
// of the game: Ctrl-C gives "^C" and 255, SIGTERM/SIGHUP 128 + the signal.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "console/signals.h"
#include "console/backends/terminal.h"

namespace {

using morv::Console;

void ShowKnownScreen(Console& con) {
  con.SetTextColor(2);
  con.SetTextBackground(0);
  con.ClearScreen();
  con.WriteLine("terminal check");
  // Every byte that is shown as a glyph, four rows of them.
  std::string low;
  for (int b = 1; b < 32; ++b) {
    if (b != 7 && b != 8 && b != 10 && b != 13) low.push_back(static_cast<char>(b));
  }
  low.push_back(static_cast<char>(127));
  con.WriteLine("low:" + low);
  for (int start = 128; start < 256; start += 64) {
    std::string high;
    for (int b = start; b < start + 64; ++b) high.push_back(static_cast<char>(b));
    con.WriteLine("high:" + high);
  }
  // What a hostile word file could hold: a title change, leaving the alternate screen, red.
  con.WriteLine("esc:\x1b]2;PWNED\x1b\\\x1b[?1049l\x1b[31mEND");
  con.SetTextColor(14);
  con.SetTextBackground(1);
  con.Write("yellow on blue");
  con.SetTextColor(2);
  con.SetTextBackground(0);
  con.Write(" ");
  con.SetTextColor(2 + 16);
  con.Write("blinking green");
  con.SetTextColor(2);
  con.Write(" ");
  con.SetTextColor(7);
  con.Write("grey");
  con.SetTextColor(2);
  con.WriteLine();
}

int Run(Console& con) {
  ShowKnownScreen(con);
  for (;;) {
    con.Write("> ");
    morv::Str255 line;
    con.ReadLine(line);
    const std::string text(line.view());
    if (text == "quit") {
      con.WriteLine("duck");
      con.Show();
      return 0;
    }
    if (text == "pause" || text.rfind("pause ", 0) == 0) {
      const int ms = text.size() > 6 ? std::atoi(text.c_str() + 6) : 2500;
      con.WriteLine("pausing");
      con.Pause(static_cast<unsigned>(std::clamp(ms, 0, 65535)));
      con.WriteLine("paused");
    } else if (text.rfind("flood ", 0) == 0 || text.rfind("scroll ", 0) == 0) {
      const bool each = text[0] == 's';
      const int n = std::atoi(text.c_str() + (each ? 7 : 6));
      for (int i = 1; i <= n; ++i) {
        con.WriteLine("line " + std::to_string(i) + " of the flood: the quick brown fox jumps over the lazy dog");
        if (each) con.Pause(1);
      }
    } else if (text == "flash") {
      con.AcidFlash(2, 8);
      con.WriteLine("flashed");
    } else if (text == "clear") {
      con.ClearScreen();
    } else if (text == "crash") {
      std::abort();
    } else if (text == "bell") {
      con.WriteLine("bell\x07");
    } else {
      con.WriteLine("you typed [" + text + "]");
    }
  }
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  morv::InstallSignalHandlers();
  morv::RealClock clock;
  morv::TerminalBackend backend;
  backend.Start();
  Console con(backend, clock);
  int status = 0;
  try {
    status = Run(con);
  } catch (const morv::Interrupted&) {
    status = 255;
    con.WriteInterruptMark();
  } catch (const morv::Terminated& t) {
    status = 128 + t.signal_number;
  }
  backend.Stop();
  return status;
}
