// The console the game talks through: writing at the cursor, reading lines and
// numbers, colours, pauses, the acid flash and the random draws. It keeps the
// screen model and hands the showing to a backend (terminal or plain).
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/clock.h"
#include "console/random.h"
#include "console/screen.h"
#include "console/str255.h"

namespace morv {

// The lines typed in this run, for the arrows Up and Down: the last 100 at
// most, without empty lines and without a line typed twice in a row.
class LineHistory {
 public:
  static constexpr std::size_t kLines = 100;
  void Add(std::string_view line);
  [[nodiscard]] std::size_t size() const { return size_; }
  // 0 is the oldest line kept.
  [[nodiscard]] const std::string& at(std::size_t i) const;

 private:
  // A ring: a new line takes the oldest one's place and its storage.
  std::array<std::string, kLines> lines_;
  std::size_t first_ = 0;  // the slot of line 0
  std::size_t size_ = 0;
};

class Console {
 public:
  static constexpr std::size_t kLineLimit = 126;

  Console(Backend& backend, Clock& clock) : backend_(backend), clock_(clock) {}

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void WriteChar(char c) { Write(std::string_view(&c, 1)); }
  void WriteNumber(std::int16_t n);

  // One keyboard line, 0 to 126 characters, into dest.
  void ReadLine(Str255& dest);
  // One number from the keyboard; nullopt for a word that is no number.
  std::optional<std::int16_t> ReadNumber();

  void Pause(unsigned ms);
  void ClearScreen();
  void SetTextColor(int colour) { screen_.SetTextColor(colour); }
  void SetTextBackground(int colour) { screen_.SetTextBackground(colour); }
  void GotoXY(int col, int row) { screen_.GotoXY(col, row); }
  void AcidFlash(unsigned before, unsigned flash);

  void Reseed() { generator_.Reseed(clock_.Now()); }
  std::int16_t Random(int n) { return generator_.Random(n); }

  // The main cycle's pacing: the time of day to the hundredth, and the wait
  // until it has moved on from an earlier reading.
  std::uint32_t HundredthsReading() { return clock_.HundredthsReading(); }
  void WaitNextHundredth(std::uint32_t reading);

  // Shows everything written so far (also done before every read and pause).
  void Show() { backend_.Show(screen_); }
  // The interrupt's mark: "^C" and a line end, shown at once.
  void WriteInterruptMark();

  ScreenModel& screen() { return screen_; }
  Generator& generator() { return generator_; }
  Clock& clock() { return clock_; }
  Backend& backend() { return backend_; }

 private:
  // The line typed, valid until the next read.
  const std::string& ReadRawLine();
  // The screen model is kept only for a backend that looks at it.
  [[nodiscard]] bool Modelled() const { return backend_.WantsScreenModel(); }
  // Puts `text` in the place of the line being typed, as if it had been typed.
  void ReplaceLine(std::string& line, std::string_view text);

  Backend& backend_;
  Clock& clock_;
  ScreenModel screen_;
  Generator generator_;
  LineHistory history_;
  std::string line_;  // the line being typed
};

// The number rules of ReadNumber on one word: optional sign, then decimal
// digits or "$" and hex digits, within -2147483647..2147483647; the low 16 bits.
std::optional<std::int16_t> ParseNumberWord(std::string_view word);

}  // namespace morv
