// Where the console's output goes: every sink it is given hears everything it
// writes, in the order written. The screen model is one sink (the terminal and
// the page draw it), the plain byte stream another (the plain console, the
// transcript); a new view of the output is one more sink, and the Console
// needs no change for it.
#pragma once

#include <cstddef>
#include <string_view>

namespace morv {

// The line being typed, after a key changed it: `erased` characters were taken
// off its end, then its last `added` characters were put on.
struct LineEdit {
  std::string_view line;  // all of it, as it stands now
  std::size_t erased = 0;
  std::size_t added = 0;
  [[nodiscard]] std::string_view Added() const { return line.substr(line.size() - added); }
};

// Each event does nothing unless the sink has a use for it.
class OutputSink {
 public:
  virtual ~OutputSink() = default;

  // Text written at the cursor, the bytes as the game wrote them (bells,
  // backspaces, line feeds and carriage returns among them).
  virtual void Text(std::string_view /*bytes*/) {}
  // The line end: column 1 of the next row.
  virtual void LineEnd() {}
  // The echo of typing: each typed character, each erase, each recalled line.
  virtual void LineEdited(const LineEdit& /*edit*/) {}
  // Enter: the line a read has just accepted (its echo was LineEdited's).
  virtual void LineAccepted(std::string_view /*line*/) {}
  // The interrupt's mark, "^C" and a line end.
  virtual void InterruptMark() {}
  // The screen cleared in the current background, the cursor at the top left.
  virtual void Cleared() {}
  virtual void TextColourSet(int /*colour*/) {}
  virtual void TextBackgroundSet(int /*colour*/) {}
  // The cursor placed at 1-based (col, row); out of range it stays.
  virtual void CursorMoved(int /*col*/, int /*row*/) {}

  // Everything written so far is to be visible now: before every read, pause
  // and wait, after the interrupt mark and at the end. A byte stream writes
  // out what it holds here.
  virtual void Show() {}
  // A moment at which nobody can be waiting for the output: a pause that
  // takes no time, a read of keys already typed. A byte stream may go on
  // holding what it has (it then writes in large pieces); by default, Show.
  virtual void Pass() { Show(); }
  // The run is over: the last chance to write out what is held. Throws nothing.
  virtual void Finish() {}
};

}  // namespace morv
