/*
 * Translates single bytes to glyphs or ASCII look-alikes through fixed tables, and converts
 * between code points and UTF-8. Bytes below 32 and from 128 up have table entries, while those
 * between stand for themselves, except 127, which is handled in code. Decoding never fails:
 * malformed input becomes U+FFFD and reading goes on at the next byte.
 */
#include "console/codepage.h"

#include <array>

namespace morv {
namespace {

// Indexed by the byte itself.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by the byte minus 128. HighByteOfGlyph searches this same table, so the order decides
// both directions: 0x00E9 at index 2 is byte 130, and back.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Stand-ins chosen to keep the look: accents dropped, box lines as + - |, shades as # .
constexpr std::array<char, 32> kLowAscii = {' ', 'o', 'o', 'v', '*', '*', '*', '*', '*', 'o', '*',
                                            'm', 'f', 'd', 'd', '*', '>', '<', '|', '!', 'P', 'S',
                                            '_', '|', '^', 'v', '>', '<', 'L', '-', '^', 'v'};
// Runs parallel to kHigh, entry for entry: index 2, an accented e there, is a plain 'e' here. A
// change of order in one table needs the same in the other.
constexpr std::array<char, 128> kHighAscii = {
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',  // 80
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',  // 90
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '-', '-', '%', '%', '!', '<', '>',  // A0
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',  // B0
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '=', '+', '+',  // C0
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',  // D0
    'a', 'B', 'G', 'p', 'S', 's', 'u', 't', 'F', 'T', 'O', 'd', '8', 'f', 'e', 'n',  // E0
    '=', '+', '>', '<', '|', '|', '/', '~', 'o', '.', '.', 'v', 'n', '2', '#', ' '};  // F0

}  // namespace

char32_t GlyphOf(std::uint8_t byte) {
  if (byte < 32) return kLow[byte];
  // Tested before the range below, which would otherwise return 127 as a plain control code.
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return kHigh[byte - 128];
}

std::optional<std::uint8_t> HighByteOfGlyph(char32_t cp) {
  // The table holds nothing below 0x80, so ASCII needs no search. Glyphs found only in kLow, such
  // as 0x263A, also end in nullopt.
  if (cp < 0x80) return std::nullopt;
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == cp) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

// The size of the value decides the number of bytes: 0xE9 becomes C3 A9, and 0x2588 becomes E2 96
// 88. The value is encoded as it comes, with no test for surrogates or an upper limit.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int Utf8Continuations(std::uint8_t lead, char32_t& bits, char32_t& min) {
  // C0 and C1 are left out because they could only start overlong forms of ASCII. When 0 is
  // returned, `bits` and `min` keep what the caller put there, which CodePointsOf relies on for
  // ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    bits = lead & 0x1FU;
    min = 0x80;
    return 1;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    bits = lead & 0x0FU;
    min = 0x800;
    return 2;
  }
  // Leads above F4 would encode values past 0x10FFFF.
  if (lead >= 0xF0 && lead <= 0xF4) {
    bits = lead & 0x07U;
    min = 0x10000;
    return 3;
  }
  return 0;
}

std::u32string CodePointsOf(std::string_view utf8) {
  std::u32string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    char32_t cp = lead;
    char32_t min = 0;
    const int need = Utf8Continuations(lead, cp, min);
    // A stray continuation byte or an impossible lead; an ASCII byte keeps its own value.
    if (need == 0 && lead >= 0x80) cp = 0xFFFD;
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
      // Stops without consuming the byte that does not fit, which may start a character of its
      // own.
      if (j >= utf8.size() || (static_cast<std::uint8_t>(utf8[j]) & 0xC0U) != 0x80U) break;
      cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[j]) & 0x3FU);
    }
    const bool whole = j - i == static_cast<std::size_t>(need) + 1;
    // Refuses cut-off, overlong, too large and surrogate forms. E0 80 80 decodes to 0, below its
    // minimum of 0x800, so it is refused.
    if (need > 0 && (!whole || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      out.push_back(0xFFFD);
      // Only the lead is skipped, so what follows is read afresh: C3 41 gives U+FFFD and then 'A',
      // and E0 80 80 gives U+FFFD three times.
      ++i;
      continue;
    }
    out.push_back(cp);
    i = j;
  }
  return out;
}

char AsciiStandIn(std::uint8_t byte) {
  if (byte < 32) return kLowAscii[byte];
  if (byte == 127) return '^';
  if (byte < 128) return static_cast<char>(byte);
  return kHighAscii[byte - 128];
}

}  // namespace morv
