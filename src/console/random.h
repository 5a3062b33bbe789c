// The game's generator: a 32-bit linear congruential sequence reseeded from the
// time of day. Two reseeds in the same hundredth give the same draws.
#pragma once

#include <cstdint>

namespace morv {

struct TimeOfDay {
  int hours = 0;       // 0..23
  int minutes = 0;     // 0..59
  int seconds = 0;     // 0..59
  int hundredths = 0;  // 0..99
};

class Generator {
 public:
  void Reseed(const TimeOfDay& t) {
    seed_ = (static_cast<std::uint32_t>(t.seconds) * 256U + static_cast<std::uint32_t>(t.hundredths)) *
                65536U +
            static_cast<std::uint32_t>(t.hours) * 256U + static_cast<std::uint32_t>(t.minutes);
  }
  // A draw 0..n-1; n outside 1..32767 draws 0 (the game never asks for that).
  std::int16_t Random(int n) {
    seed_ = seed_ * 134775813U + 1U;
    if (n < 1 || n > 32767) return 0;
    return static_cast<std::int16_t>((seed_ >> 16) % static_cast<std::uint32_t>(n));
  }
  [[nodiscard]] std::uint32_t seed() const { return seed_; }
  void set_seed(std::uint32_t s) { seed_ = s; }

 private:
  std::uint32_t seed_ = 0;
};

}  // namespace morv
