// The length of a run of ordinary bytes, found eight bytes at a time: nearly
// everything the game writes is plain printable text, and the plain form of it
// only needs to stop at the rare other byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morv {
namespace byteruns {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, sizeof w);
  return w;
}

inline void Store8(std::uint8_t* p, std::uint64_t w) { std::memcpy(p, &w, sizeof w); }

// Whether any of the eight bytes is below n (n at most 128). Exact: a borrow
// only ever spreads from a byte that is below n itself.
constexpr bool AnyBelow(std::uint64_t w, unsigned n) { return ((w - kOnes * n) & ~w & kHighs) != 0; }

// Whether any of the eight bytes is 127 or more. Exact: a carry only comes out
// of a byte that has its high bit already.
constexpr bool AnyAbove126(std::uint64_t w) { return ((w | (w + kOnes)) & kHighs) != 0; }

// Non-zero when any of the eight bytes is outside 32..126: the two tests
// above in one word, so that the words of a text can be or-ed together.
constexpr std::uint64_t Unprintable(std::uint64_t w) {
  return (((w - kOnes * 32) & ~w) | w | (w + kOnes)) & kHighs;
}

}  // namespace byteruns

// How many of the n bytes from p, from the first, are 32..126.
inline std::size_t PrintableRun(const std::uint8_t* p, std::size_t n) {
  auto printable = [](std::uint64_t w) { return !byteruns::AnyBelow(w, 32) && !byteruns::AnyAbove126(w); };
  if (n < 8) {
    // A short text tested whole, its bytes gathered into one word (a
    // repeated byte changes nothing; the word's spare bytes are spaces).
    std::uint64_t w = 0;
    if (n >= 4) {
      std::uint32_t head = 0;
      std::uint32_t tail = 0;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, p + n - 4, 4);
      w = head | std::uint64_t{tail} << 32;
    } else if (n > 0) {
      w = p[0] | std::uint64_t{p[n / 2]} << 8 | std::uint64_t{p[n - 1]} << 16 | 0x2020202020000000ULL;
    } else {
      return 0;
    }
    if (printable(w)) return n;
  }
  std::size_t i = 0;
  while (n - i >= 8) {
    if (!printable(byteruns::Load8(p + i))) break;
    i += 8;
  }
  // The last few bytes as the last eight, read again in part: one test.
  if (i < n && n >= 8 && n - i < 8 && printable(byteruns::Load8(p + n - 8))) return n;
  while (i < n && p[i] >= 32 && p[i] <= 126) ++i;
  return i;
}

// Copies the n bytes from src to dst (n bytes of room, not overlapping src)
// and says whether every one of them is 32..126. One pass of eight bytes at a
// time, the last eight read and written again in part; a short text as its
// first and last four, or its first, middle and last byte.
inline bool CopyPrintable(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  using byteruns::Load8;
  using byteruns::Store8;
  using byteruns::Unprintable;
  if (n >= 8) {
    std::uint64_t bad = 0;
    std::size_t i = 0;
    for (; n - i > 8; i += 8) {
      const std::uint64_t w = Load8(src + i);
      bad |= Unprintable(w);
      Store8(dst + i, w);
    }
    const std::uint64_t w = Load8(src + n - 8);
    bad |= Unprintable(w);
    Store8(dst + n - 8, w);
    return bad == 0;
  }
  if (n >= 4) {
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
    return Unprintable(head | std::uint64_t{tail} << 32) == 0;
  }
  if (n == 0) return true;
  const std::uint8_t a = src[0];
  const std::uint8_t b = src[n / 2];
  const std::uint8_t c = src[n - 1];
  dst[0] = a;
  dst[n / 2] = b;
  dst[n - 1] = c;
  return Unprintable(a | std::uint64_t{b} << 8 | std::uint64_t{c} << 16 | 0x2020202020000000ULL) == 0;
}

}  // namespace morv
