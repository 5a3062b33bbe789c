// The length of a run of ordinary bytes, found eight bytes at a time: nearly
// everything the game writes is plain printable text, and the plain form of it
// only needs to stop at the rare other byte.
#pragma once

#include <bit>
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

// Non-zero when any of the eight bytes is outside 32..126, so that the words
// of a text can be or-ed together and tested once. Exact for the word as a
// whole: a borrow of w - 32 only ever spreads from a byte below 32 itself, and
// a carry of w + 1 only comes out of a byte of 127 or more.
constexpr std::uint64_t Unprintable(std::uint64_t w) {
  return (((w - kOnes * 32) & ~w) | w | (w + kOnes)) & kHighs;
}

// The high bit of each of the eight bytes that is outside 32..126, and no
// other bit: exact byte by byte (nothing carries out of a byte of seven bits
// plus 0x60), so the first such byte can be told from the lowest bit set.
constexpr std::uint64_t UnprintableBytes(std::uint64_t w) {
  const std::uint64_t t = w & ~kHighs;
  return (~(t + kOnes * 0x60) | (t + kOnes) | w) & kHighs;
}

// Where, among the eight bytes of w (in memory order), the first byte marked
// in `marks` (UnprintableBytes') lies.
inline std::size_t FirstMarked(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

}  // namespace byteruns

// How many of the n bytes from p, from the first, are 32..126.
inline std::size_t PrintableRun(const std::uint8_t* p, std::size_t n) {
  using byteruns::FirstMarked;
  using byteruns::Load8;
  using byteruns::UnprintableBytes;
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
    if (byteruns::Unprintable(w) == 0) return n;
    std::size_t i = 0;
    while (i < n && p[i] >= 32 && p[i] <= 126) ++i;
    return i;
  }
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    if (const std::uint64_t marks = UnprintableBytes(Load8(p + i)); marks != 0) return i + FirstMarked(marks);
  }
  if (i == n) return n;
  // The last few bytes as the last eight, read again in part: those before
  // them are printable, so the first marked byte is one of the few.
  const std::uint64_t marks = UnprintableBytes(Load8(p + n - 8));
  return marks == 0 ? n : n - 8 + FirstMarked(marks);
}

// Copies the n bytes from src to dst (n bytes of room, not overlapping src)
// and says whether every one of them is 32..126. One pass of eight bytes at a
// time, the last eight read and written again in part; a short text as its
// first and last four, or byte by byte.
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
  // One to three bytes, each on its own.
  unsigned bad = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = src[i];
    bad |= static_cast<unsigned>(static_cast<unsigned>(b) - 32U > 94U);
    dst[i] = b;
  }
  return bad == 0;
}

}  // namespace morv
