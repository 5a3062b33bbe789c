// The console the game talks through: writing at the cursor, reading lines and
// numbers, colours, pauses, the acid flash and the random draws. What it
// writes goes to its output sinks (console/output.h), one path for every
// kind of output; keys, waits and the showing are the backend's.
#pragma once

#include <cstdint>
#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/output.h"
#include "console/random.h"
#include "console/str255.h"

namespace morv {

// The lines typed in this run, for the arrows Up and Down: the last 100 at
// most, without empty lines and without a line typed twice in a row.
class LineHistory {
 public:
  static constexpr std::size_t kLines = 100;
  void Add(std::string_view line);
  [[nodiscard]] std::size_t size() const { return size_; }
  // 0 is the oldest line kept; it stands until the next Add.
  [[nodiscard]] std::string_view at(std::size_t i) const;

 private:
  // The lines one after another, oldest first: a hundred strings of their own
  // took a block of memory each.
  std::string text_;
  std::array<std::uint8_t, kLines> lengths_{};  // a ring; a line is at most 255 bytes (the console takes 126)
  std::size_t first_ = 0;                       // the slot of line 0
  std::size_t size_ = 0;
};

class Console {
 public:
  static constexpr std::size_t kLineLimit = 126;

  // Everything written goes to `outputs`, in their order, then to the
  // backend's own output.
  Console(Backend& backend, Clock& clock, std::initializer_list<OutputSink*> outputs = {});
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // One more sink, from now on, before the backend's own.
  void AddOutput(OutputSink& sink);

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
  void SetTextColor(int colour);
  void SetTextBackground(int colour);
  void GotoXY(int col, int row);
  void AcidFlash(unsigned before, unsigned flash);

  void Reseed() { generator_.Reseed(clock_.Now()); }
  std::int16_t Random(int n) { return generator_.Random(n); }

  // The main cycle's pacing: the time of day to the hundredth, and the wait
  // until it has moved on from an earlier reading.
  std::uint32_t HundredthsReading() { return clock_.HundredthsReading(); }
  void WaitNextHundredth(std::uint32_t reading);

  // Shows everything written so far (also done before every read and pause):
  // every sink's Show, then the backend's.
  void Show();
  // A moment at which nobody can be waiting: every sink's Pass (a byte stream
  // may hold on to what it has), then the backend's Show.
  void Pass();
  // The interrupt's mark: "^C" and a line end, shown at once.
  void WriteInterruptMark();
  // The end of the run: every sink finishes, then the backend stops.
  void Stop();
  Generator& generator() { return generator_; }
  Clock& clock() { return clock_; }
  Backend& backend() { return backend_; }

 private:
  // The line typed, valid until the next read.
  const std::string& ReadRawLine();
  // The line is taken (its Enter has come): the clock and every sink hear of it.
  const std::string& AcceptLine(const std::string& line);
  // Puts `text` in the place of the line being typed, as if it had been typed.
  void ReplaceLine(std::string& line, std::string_view text);
  // Every sink in order, the backend's own last.
  template <typename Event>
  void Tell(const Event& event) {
    for (OutputSink* sink : outputs_) event(*sink);
  }
  void Edited(const std::string& line, std::size_t erased, std::size_t added);
  // Write's for more than one sink; kept out of Write, whose one-sink path
  // then saves no registers.
  [[gnu::noinline]] void TellText(std::string_view text);

  Backend& backend_;
  Clock& clock_;
  std::vector<OutputSink*> outputs_;
  std::size_t given_ = 0;  // how many of outputs_ come before the backend's own
  Generator generator_;
  LineHistory history_;
  bool recalls_ = true;  // the backend's RecallsLines
  std::string line_;  // the line being typed
};

// The number rules of ReadNumber on one word: optional sign, then decimal
// digits or "$" and hex digits, within -2147483647..2147483647; the low 16 bits.
std::optional<std::int16_t> ParseNumberWord(std::string_view word);

}  // namespace morv
