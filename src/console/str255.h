// A text of 0 to 255 single-byte characters. Every assignment and append keeps
// at most the first 255 characters; nothing ever grows past that.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace morv {

class Str255 {
 public:
  static constexpr std::size_t kMax = 255;

  constexpr Str255() { SetBlock(); }
  constexpr Str255(std::string_view s) {  // NOLINT: texts convert freely
    SetBlock();
    Assign(s);
  }
  constexpr Str255(const char* s) : Str255(std::string_view(s)) {}  // NOLINT
  // A copy takes the text only, not the unused rest of the storage.
  constexpr Str255(const Str255& other) {
    SetBlock();
    Assign(other.view());
  }
  constexpr Str255& operator=(const Str255& other) {
    if (this == &other) return *this;
    // A short text goes over in one fixed-size block, its unused tail with
    // it: every byte of the block is always set (see SetBlock).
    if (!std::is_constant_evaluated() && other.len_ <= kBlock) {
      std::memcpy(data_.data(), other.data_.data(), kBlock);
      len_ = other.len_;
      return *this;
    }
    Assign(other.view());
    return *this;
  }

  constexpr void Assign(std::string_view s) {
    len_ = 0;
    Append(s);
  }
  constexpr Str255& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  constexpr Str255& operator=(const char* s) {
    Assign(s);
    return *this;
  }

  constexpr void Append(std::string_view s) {
    const std::size_t n = std::min(s.size(), kMax - len_);
    std::copy_n(s.data(), n, data_.data() + len_);
    len_ = static_cast<std::uint8_t>(len_ + n);
  }
  constexpr void Append(char c) {
    if (len_ < kMax) data_[len_++] = c;
  }
  constexpr Str255& operator+=(std::string_view s) {
    Append(s);
    return *this;
  }
  constexpr Str255& operator+=(char c) {
    Append(c);
    return *this;
  }

  // The text upper-cased as the game upper-cases (only a..z change).
  // Eight bytes at a time: a byte of a..z loses 0x20, every other byte stays.
  // The last few bytes go as the last eight again, or, in a text shorter
  // than eight, as its first four and its last four: upper-casing a byte
  // twice changes nothing.
  constexpr void AssignUpper(std::string_view s) {
    const std::size_t n = std::min(s.size(), kMax);
    std::size_t i = 0;
    if (!std::is_constant_evaluated()) {
      for (; n - i >= 8; i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + i, 8);
        w = UpperWord(w);
        std::memcpy(data_.data() + i, &w, 8);
      }
      if (i < n && n >= 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + n - 8, 8);
        w = UpperWord(w);
        std::memcpy(data_.data() + n - 8, &w, 8);
        i = n;
      } else if (n >= 4) {
        std::uint32_t head = 0;
        std::uint32_t tail = 0;
        std::memcpy(&head, s.data(), 4);
        std::memcpy(&tail, s.data() + n - 4, 4);
        const std::uint64_t w = UpperWord(head | std::uint64_t{tail} << 32);
        head = static_cast<std::uint32_t>(w);
        tail = static_cast<std::uint32_t>(w >> 32);
        std::memcpy(data_.data(), &head, 4);
        std::memcpy(data_.data() + n - 4, &tail, 4);
        i = n;
      }
    }
    for (; i < n; ++i) {
      const char c = s[i];
      data_[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    len_ = static_cast<std::uint8_t>(n);
  }

  constexpr void Clear() { len_ = 0; }
  constexpr void PopBack() {
    if (len_ > 0) --len_;
  }

  [[nodiscard]] constexpr std::size_t size() const { return len_; }
  [[nodiscard]] constexpr bool empty() const { return len_ == 0; }
  [[nodiscard]] constexpr std::string_view view() const { return {data_.data(), len_}; }
  [[nodiscard]] std::string str() const { return std::string(view()); }
  constexpr operator std::string_view() const { return view(); }  // NOLINT

  // Character at a 1-based position, as the game counts them; 0 outside the text.
  [[nodiscard]] constexpr char At1(std::size_t pos) const {
    return (pos >= 1 && pos <= len_) ? data_[pos - 1] : '\0';
  }
  [[nodiscard]] constexpr char back() const { return len_ ? data_[len_ - 1] : '\0'; }
  // The first eight characters (all of a shorter text, the rest zero) as one
  // word: two texts of one length up to eight are equal when these are.
  [[nodiscard]] std::uint64_t Head8() const {
    std::uint64_t w = 0;
    std::memcpy(&w, data_.data(), sizeof w);  // every byte of the block is set
    if (len_ >= 8) return w;
    const unsigned bits = 8U * len_;
    if constexpr (std::endian::native == std::endian::little) return w & ((std::uint64_t{1} << bits) - 1);
    return bits == 0 ? 0 : w & ~(~std::uint64_t{0} >> bits);
  }

  friend constexpr bool operator==(const Str255& a, std::string_view b) { return a.view() == b; }

 private:
  static constexpr std::uint64_t UpperWord(std::uint64_t w) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t t = w & kLow7;                       // no carry leaves a byte below
    const std::uint64_t from_a = t + 0x1F1F1F1F1F1F1F1FULL;  // high bit: at least 'a'
    const std::uint64_t past_z = t + 0x0505050505050505ULL;  // high bit: past 'z'
    return w - ((from_a & ~past_z & ~w & kHigh) >> 2);
  }
  static constexpr std::size_t kBlock = 64;
  // The first kBlock bytes of the storage start empty, and so are always
  // set; the rest is set only as far as a text reaches. Setting all 255 at
  // every new text (a local sentence is built for nearly every line) takes
  // a string instruction whose start alone costs more than the text.
  constexpr void SetBlock() {
    if (std::is_constant_evaluated()) {
      data_.fill('\0');
    } else {
      std::memset(data_.data(), 0, kBlock);
    }
  }
  std::array<char, kMax> data_;
  std::uint8_t len_ = 0;
};

// Upper-casing of the game: only a..z change.
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A text's first eight characters (all of a shorter text, the rest zero) as
// one word, as Str255::Head8 gives them.
inline std::uint64_t Head8Of(std::string_view s) {
  std::array<char, 8> head{};
  if (!s.empty()) std::memcpy(head.data(), s.data(), std::min(s.size(), head.size()));
  std::uint64_t w = 0;
  std::memcpy(&w, head.data(), sizeof w);
  return w;
}

inline std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

}  // namespace morv
