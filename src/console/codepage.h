// Code page 437: the glyph of every byte, for both consoles, and the way back
// from a typed character to its byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

// Unicode code point shown for a byte. Byte 0 shows as a space.
char32_t GlyphOf(std::uint8_t byte);

// The byte 128..255 whose glyph is this code point, if there is one.
std::optional<std::uint8_t> HighByteOfGlyph(char32_t cp);

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// How many continuation bytes a UTF-8 lead byte announces (0 for a byte that
// starts no character of two bytes or more), its bits of the code point, and
// the smallest code point that many may encode (below it: an overlong form).
int Utf8Continuations(std::uint8_t lead, char32_t& bits, char32_t& min);

// The code points of a UTF-8 text; a byte that is no part of a valid
// character stands for U+FFFD.
std::u32string CodePointsOf(std::string_view utf8);

// A readable ASCII stand-in for a byte, for terminals that cannot show the glyphs.
char AsciiStandIn(std::uint8_t byte);

}  // namespace morv
