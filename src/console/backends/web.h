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
#include "console/screen.h"

namespace morv {

// One cell as the page reads it: the byte, then the foreground, the
// background and the blink bit.
constexpr std::uint32_t PackCell(const Cell& c) {
  return static_cast<std::uint32_t>(c.ch) | (static_cast<std::uint32_t>(c.fg & 15U) << 8U) |
         (static_cast<std::uint32_t>(c.bg & 7U) << 12U) | (c.blink ? 1U << 16U : 0U);
}

class WebBackend final : public Backend {
 public:
  // The screen model it hands to the page.
  OutputSink* Output() override { return &screen_; }
  // Hands every cell, the cursor and the bells to the page, which draws them at its next frame.
  void Show() override;
  // Waits for the page's next key (type-ahead included), which the page names as a
  // browser does and KeyOfName reads; Ctrl-C throws Interrupted.
  Key NextKey() override;
  // Gives the browser the time until the deadline; Ctrl-C throws Interrupted.
  void WaitUntil(SteadyTime deadline) override;

 private:
  ScreenModel screen_;
  std::array<std::uint32_t, static_cast<std::size_t>(ScreenModel::kCols * ScreenModel::kRows)> cells_{};
};

}  // namespace morv
