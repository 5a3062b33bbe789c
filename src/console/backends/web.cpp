#include "console/backends/web.h"

#include <emscripten.h>

#include <chrono>

#include "console/codepage.h"
#include "console/errors.h"

namespace morv {
namespace {

// The page's side: Module.morvPage (web/page/).
// The text and the line are UTF-8 of the given lengths.
EM_JS(void, morv_page_show,
      (const std::uint32_t* cells, int col, int row, int bells, const char* text, int text_len, const char* line,
       int line_len),
      {
        Module.morvPage.show(HEAPU32.subarray(cells >> 2, (cells >> 2) + 2000), col, row, bells,
                             UTF8ToString(text, text_len), UTF8ToString(line, line_len));
      });
EM_JS(int, morv_page_interrupted, (), { return Module.morvPage.interrupted() ? 1 : 0; });
// The next key's name, waiting for it, into buf (at most max bytes with the
// terminating zero); an empty name once the player interrupted.
EM_ASYNC_JS(void, morv_page_next_key, (char* buf, int max), {
  stringToUTF8(await Module.morvPage.nextKey(), buf, max);
});
// Waits ms milliseconds, or less when the interrupt comes first; 1 then.
EM_ASYNC_JS(int, morv_page_wait, (int ms), { return await Module.morvPage.wait(ms); });

}  // namespace

// The page draws each byte as its code page 437 glyph, from the console's own table.
extern "C" EMSCRIPTEN_KEEPALIVE int morv_glyph_of(int byte) {
  return static_cast<int>(GlyphOf(static_cast<std::uint8_t>(byte & 0xFF)));
}

// What a key the page names is to the game, by the key layer's table: 0 none
// (the browser keeps it), 1 a key of the line, 2 the interrupt. The page asks
// at each key, to keep the game's keys from the browser and to end a pause at
// Ctrl-C at once.
extern "C" EMSCRIPTEN_KEEPALIVE int morv_key_of_name(const char* name) {
  const auto key = KeyOfName(name);
  if (!key) return 0;
  return key->kind == Key::Kind::Interrupt ? 2 : 1;
}

void WebBackend::Show() {
  ScreenModel& screen = screen_;
  std::size_t i = 0;
  for (int r = 1; r <= ScreenModel::kRows; ++r) {
    for (int c = 1; c <= ScreenModel::kCols; ++c) cells_[i++] = PackCell(screen.At(c, r));
  }
  const int bells = screen.pending_bells();
  screen.MarkShown();
  const std::string& text = written_.data();
  const std::string& line = text_.line();
  // What the page shows already, with nothing written and no bell (a pause's
  // showing, forty of them while the tables are cleared): nothing to hand over.
  if (shown_ && bells == 0 && text.empty() && cells_ == shown_cells_ && screen.col() == shown_col_ &&
      screen.row() == shown_row_ && line == shown_line_) {
    return;
  }
  morv_page_show(cells_.data(), screen.col(), screen.row(), bells, text.data(), static_cast<int>(text.size()),
                 line.data(), static_cast<int>(line.size()));
  shown_ = true;
  shown_cells_ = cells_;
  shown_col_ = screen.col();
  shown_row_ = screen.row();
  shown_line_ = line;
  written_.clear();
}

void WebBackend::Stop() {
  if (!written_.data().empty()) Show();
}

Key WebBackend::NextKey() {
  // Longer than any name the page sends ("Ctrl+Alt+" and a character, "ArrowDown").
  std::array<char, 32> name{};
  for (;;) {
    morv_page_next_key(name.data(), static_cast<int>(name.size()));
    if (morv_page_interrupted() != 0) throw Interrupted{};
    if (auto key = KeyOfName(name.data())) {
      if (key->kind == Key::Kind::Interrupt) throw Interrupted{};
      return *key;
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
