// What a console backend does for the console: take keys, wait while keeping
// type-ahead, present what was written, and restore what it changed. What is
// written reaches it through its output sink (console/output.h), the same
// events every other sink hears.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/clock.h"
#include "console/keys.h"
#include "console/output.h"

namespace morv {

class Backend : public Waiter {
 public:
  // The sink whose contents this backend presents (the screen model it draws,
  // the byte stream it writes), or none. The console sends it everything it
  // writes, after the sinks it was given besides.
  virtual OutputSink* Output() { return nullptr; }
  // Makes everything written so far visible: before every read, pause and
  // exit, once every sink has had its Show.
  virtual void Show() {}
  // The next key of a line; throws EndOfInput, Interrupted or Terminated.
  virtual Key NextKey() = 0;
  // Keys already typed that are all printable ASCII (32..126), at most `max`,
  // handed over at once: the same as as many Char keys from NextKey. Empty when
  // the next key is any other, or when the backend takes keys one at a time.
  virtual std::string_view TakePrintableRun(std::size_t /*max*/) { return {}; }
  // Takes the next key when it is already here and is Enter, the same as
  // NextKey giving it; false (and nothing taken) otherwise, or when the
  // backend takes keys one at a time.
  virtual bool TakeEnter() { return false; }
  // False when NextKey never gives Up or Down: no earlier line can be recalled,
  // and the console keeps none. Asked once, when the console is made.
  [[nodiscard]] virtual bool RecallsLines() const { return true; }
  // True when the next key is already here: taking it cannot wait.
  [[nodiscard]] virtual bool KeyReady() const { return false; }
  // Takes the device over, before anything is shown; throws IoError when it
  // cannot. Stop() still follows, and shows what was written after all.
  virtual void Start() {}
  // Puts back what the backend changed on the way in; safe to call twice.
  virtual void Stop() {}
};

}  // namespace morv
