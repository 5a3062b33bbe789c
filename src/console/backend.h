// What a console backend does for the console: show the screen model, hand
// over keys, wait while keeping type-ahead, and restore what it changed.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/clock.h"
#include "console/keys.h"
#include "console/screen.h"

namespace morv {

class Backend : public Waiter {
 public:
  // Text written at the cursor, and the line end; the screen model has them already.
  virtual void Wrote(std::string_view bytes) = 0;
  virtual void LineEnd() = 0;
  // The line that a read has just accepted (the plain console echoes it here).
  virtual void LineAccepted(std::string_view line) = 0;
  // The interrupt's mark, "^C" and a line end (the screen model has it already).
  virtual void InterruptMark() {
    Wrote("^C");
    LineEnd();
  }
  // Makes everything written so far visible: before every read, pause and exit.
  virtual void Show(ScreenModel& screen) = 0;
  // Whether the console is to keep the screen model up to date for this
  // backend: not for one that shows the bytes written and never the model.
  [[nodiscard]] virtual bool WantsScreenModel() const { return true; }
  // The next key of a line; throws EndOfInput, Interrupted or Terminated.
  virtual Key NextKey() = 0;
  // Keys already typed that are all printable ASCII (32..126), at most `max`,
  // handed over at once: the same as as many Char keys from NextKey. Empty when
  // the next key is any other, or when the backend takes keys one at a time.
  virtual std::string_view TakePrintableRun(std::size_t /*max*/) { return {}; }
  // Takes the device over, before anything is shown; throws IoError when it
  // cannot. Stop() still follows, and shows what was written after all.
  virtual void Start() {}
  // Puts back what the backend changed on the way in; safe to call twice.
  virtual void Stop() = 0;
};

}  // namespace morv
