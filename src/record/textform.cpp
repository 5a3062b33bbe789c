/*
 * Turns bytes into text of six bits a digit, without padding, and back, and takes a record's bytes
 * out of a file that holds them raw or as text. Both directions shift bits through a small
 * accumulator, high bits first, and share one digit string. RecordBytesOf passes zlib data through
 * untouched and hands anything else, once trimmed, to FromTextForm.
 */
#include "record/compress.h"

#include <array>
#include <cstdint>

namespace morv {
namespace {

constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A byte that is no digit keeps -1, so the decoder refuses it with one sign test.
constexpr std::array<std::int8_t, 256> DigitValues() {
  std::array<std::int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (std::size_t i = 0; i < kDigits.size(); ++i) v[static_cast<std::uint8_t>(kDigits[i])] = static_cast<std::int8_t>(i);
  return v;
}
constexpr std::array<std::int8_t, 256> kValues = DigitValues();

bool Space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

std::string ToTextForm(std::string_view bytes) {
  std::string out;
  // Rounds up: 1 byte takes 2 digits, 2 take 3, 3 take 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : bytes) {
    acc = (acc << 8U) | static_cast<std::uint8_t>(c);
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kDigits[(acc >> static_cast<unsigned>(bits)) & 63U]);
    }
  }
  // Zero bits fill the last digit: "A" (01000001) gives 010000 and 01, which becomes 010000, so
  // "QQ".
  if (bits > 0) out.push_back(kDigits[(acc << static_cast<unsigned>(6 - bits)) & 63U]);
  return out;
}

std::optional<std::string> FromTextForm(std::string_view text) {
  // A lone digit past a group of four carries six bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const std::int8_t v = kValues[static_cast<std::uint8_t>(c)];
    if (v < 0) return std::nullopt;
    acc = ((acc << 6U) | static_cast<std::uint32_t>(v)) & 0xFFFFFFU;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(static_cast<std::uint8_t>(acc >> static_cast<unsigned>(bits))));
    }
  }
  // The bits left over past the last whole byte are zero in a text this
  // program wrote; anything else is not one.
  if ((acc & ((1U << static_cast<unsigned>(bits)) - 1U)) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> RecordBytesOf(std::string_view file, std::string& why) {
  // zlib's header with the usual window (what every compressor here writes):
  // no text of base64url digits begins with these two bytes.
  if (file.size() >= 2 && static_cast<std::uint8_t>(file[0]) == 0x78 &&
      (0x7800U + static_cast<std::uint8_t>(file[1])) % 31U == 0) {
    // 0x7800 leaves 30 on division by 31, so the second byte must leave 1.
    return std::string(file);
  }
  while (!file.empty() && Space(file.front())) file.remove_prefix(1);
  while (!file.empty() && Space(file.back())) file.remove_suffix(1);
  if (const std::size_t at = file.find("#r="); at != std::string_view::npos) file.remove_prefix(at + 3);
  if (file.empty()) {
    why = "it is empty";
    return std::nullopt;
  }
  auto bytes = FromTextForm(file);
  if (!bytes) why = "it is neither a record file nor a record's link";
  return bytes;
}

}  // namespace morv
