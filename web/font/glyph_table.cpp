// The code page's glyph of every byte, one code point a line in hex (byte 0
// first): what web/font/font_bitmap.py draws from the packaged font, so that
// the page's bitmap follows the console's own table.
#include <cstdio>

#include "console/codepage.h"

int main() {
  for (int b = 0; b < 256; ++b) std::printf("%04X\n", static_cast<unsigned>(morv::GlyphOf(static_cast<std::uint8_t>(b))));
  return 0;
}
