// A terminal recording of a game: asciicast v2 (a JSON header, then one
// [time, "o", text] event per moment the screen is shown), at 80x25, drawn
// from the screen model in plain ANSI sequences whatever the terminal.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/bytesink.h"
#include "console/output.h"
#include "console/screen.h"

namespace morv {

class CastWriter final : public OutputSink {
 public:
  // `seconds` tells the time since the recording began.
  CastWriter(ByteSink& out, std::function<double()> seconds);

  void Text(std::string_view bytes) override { model_.Text(bytes); }
  void LineEnd() override { model_.LineEnd(); }
  void LineEdited(const LineEdit& edit) override { model_.LineEdited(edit); }
  void LineAccepted(std::string_view line) override { model_.LineAccepted(line); }
  void InterruptMark() override { model_.InterruptMark(); }
  void Cleared() override { model_.Cleared(); }
  void TextColourSet(int colour) override { model_.TextColourSet(colour); }
  void TextBackgroundSet(int colour) override { model_.TextBackgroundSet(colour); }
  void CursorMoved(int col, int row) override { model_.CursorMoved(col, row); }
  void Show() override { Frame(); }
  void Pass() override { Frame(); }
  void Finish() override;

  // 0, or the error number of the write that failed; the recording stops there.
  [[nodiscard]] int error_number() const { return error_number_; }

 private:
  // What changed on the screen since the last event, as one event.
  void Frame();
  void Put(const std::string& line);

  ByteSink& out_;
  std::function<double()> seconds_;
  ScreenModel model_;
  std::array<Cell, static_cast<std::size_t>(ScreenModel::kCols * ScreenModel::kRows)> shown_{};
  int cursor_col_ = 1;
  int cursor_row_ = 1;
  double last_ = 0;
  int error_number_ = 0;
};

// The moments a terminal recording draws (each Show, Pass and Finish of the
// output), timed as the game plays, and nothing more: the recording itself is
// made once the game has ended, from its record (CastOfRecord), at no cost
// per frame while it plays. Past `kMost` moments it keeps no more, and says so.
class CastTimes final : public OutputSink {
 public:
  static constexpr std::size_t kMost = std::size_t{1} << 21U;

  explicit CastTimes(std::function<double()> seconds) : seconds_(std::move(seconds)) {}

  void Show() override { Take(); }
  void Pass() override { Take(); }
  void Finish() override { Take(); }

  [[nodiscard]] const std::vector<double>& times() const { return times_; }
  [[nodiscard]] bool complete() const { return complete_; }

 private:
  void Take() {
    if (times_.size() < kMost) {
      times_.push_back(seconds_());
    } else {
      complete_ = false;
    }
  }

  std::function<double()> seconds_;
  std::vector<double> times_;
  bool complete_ = true;
};

// A text as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace morv
