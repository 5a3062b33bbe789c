#include "console/backends/web.h"

#include <emscripten.h>

#include <chrono>

#include "console/codepage.h"
#include "console/errors.h"

namespace morv {
namespace {

// The page's side: Module.morvPage (web/page/).
EM_JS(void, morv_page_show, (const std::uint32_t* cells, int col, int row, int bells), {
  Module.morvPage.show(HEAPU32.subarray(cells >> 2, (cells >> 2) + 2000), col, row, bells);
});
EM_JS(int, morv_page_interrupted, (), { return Module.morvPage.interrupted() ? 1 : 0; });
// The next key's code point, waiting for it; 3 for the interrupt.
EM_ASYNC_JS(int, morv_page_next_key, (), { return await Module.morvPage.nextKey(); });
// Waits ms milliseconds, or less when the interrupt comes first; 1 then.
EM_ASYNC_JS(int, morv_page_wait, (int ms), { return await Module.morvPage.wait(ms); });

}  // namespace

// The page draws each byte as its code page 437 glyph, from the console's own table.
extern "C" EMSCRIPTEN_KEEPALIVE int morv_glyph_of(int byte) {
  return static_cast<int>(GlyphOf(static_cast<std::uint8_t>(byte & 0xFF)));
}

void WebBackend::Show(ScreenModel& screen) {
  std::size_t i = 0;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kCols; ++c) cells_[i++] = PackCell(screen.At(c, r));
  }
  const int bells = screen.pending_bells();
  screen.MarkShown();
  morv_page_show(cells_.data(), screen.col(), screen.row(), bells);
}

Key WebBackend::NextKey() {
  for (;;) {
    const int code = morv_page_next_key();
    if (code == PageKeys::kInterrupt) throw Interrupted{};
    if (code == PageKeys::kUp) return Key{Key::Kind::Up, 0};
    if (code == PageKeys::kDown) return Key{Key::Kind::Down, 0};
    // A typed character by the key layer's rules: the editing keys, and a
    // glyph of code page 437 back to its byte.
    if (code > 0) {
      if (auto key = KeyOfCharacter(static_cast<char32_t>(code))) return *key;
    }
  }
}

void WebBackend::WaitUntil(SteadyTime deadline) {
  if (morv_page_interrupted() != 0) throw Interrupted{};
  if (deadline == SteadyTime::min()) return;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (morv_page_wait(static_cast<int>(left.count())) != 0) throw Interrupted{};
  }
}

}  // namespace morv
