// The web console: the screen model handed to the page as cells (the page
// draws them in its own font; nothing is turned into escape sequences), keys
// from the page's queue, and waits that give the browser its turn.
//
// Built only by the web toolchain: the page's side lives in web/page/.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/backend.h"
#include "console/keys.h"
#include "console/bytesink.h"
#include "console/plaintext.h"
#include "console/screen.h"

namespace morv {

// One cell as the page reads it: the byte, then the foreground, the
// background and the blink bit.
constexpr std::uint32_t PackCell(const Cell& c) {
  return static_cast<std::uint32_t>(c.ch) | (static_cast<std::uint32_t>(c.fg & 15U) << 8U) |
         (static_cast<std::uint32_t>(c.bg & 7U) << 12U) | (c.blink ? 1U << 16U : 0U);
}

// The page's text view: the plain console's own text (what a transcript
// holds), kept from one showing to the next, and the line being typed.
class PageText final : public PlainText {
 public:
  explicit PageText(StringSink& out) : PlainText(out) {}
  void LineEdited(const LineEdit& edit) override {
    line_.clear();
    AppendPlainBytes(line_, edit.line);
  }
  void LineAccepted(std::string_view line) override {
    PlainText::LineAccepted(line);
    line_.clear();
  }
  void InterruptMark() override {
    PlainText::InterruptMark();
    line_.clear();
  }
  // The line being typed, its glyphs in UTF-8; empty between reads.
  [[nodiscard]] const std::string& line() const { return line_; }

 private:
  std::string line_;
};

class WebBackend final : public Backend {
 public:
  // The screen model it hands to the page.
  OutputSink* Output() override { return &screen_; }
  // The page's text view, one more sink for the console.
  OutputSink& TextView() { return text_; }
  // Hands every cell, the cursor and the bells to the page, which draws them at
  // its next frame, with the text written since the last showing and the line being typed.
  void Show() override;
  // What was written after the last showing reaches the text view too.
  void Stop() override;
  // Waits for the page's next key (type-ahead included), which the page names as a
  // browser does and KeyOfName reads; Ctrl-C throws Interrupted.
  Key NextKey() override;
  // Gives the browser the time until the deadline; Ctrl-C throws Interrupted.
  void WaitUntil(SteadyTime deadline) override;

 private:
  ScreenModel screen_;
  StringSink written_;
  PageText text_{written_};
  std::array<std::uint32_t, static_cast<std::size_t>(ScreenModel::kCols * ScreenModel::kRows)> cells_{};
  // What the page was last handed.
  bool shown_ = false;
  std::array<std::uint32_t, static_cast<std::size_t>(ScreenModel::kCols * ScreenModel::kRows)> shown_cells_{};
  int shown_col_ = 0;
  int shown_row_ = 0;
  std::string shown_line_;
};

}  // namespace morv
