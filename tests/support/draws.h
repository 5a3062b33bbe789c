// The draws a Reseed at a given time of day starts, a search for a time that
// gives the wanted draws, and a rig in the state of a running game.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "console/clock.h"
#include "console/random.h"
#include "support/harness.h"
#include "support/lists.h"
#include "words/state.h"

namespace morv::test {

constexpr std::uint32_t kNoon = 12U * 3600U * 1000U;

// The sequence a Reseed at `ms` (milliseconds since midnight) starts.
class DrawsAt {
 public:
  explicit DrawsAt(std::uint32_t ms) : ms_(ms) { g_.Reseed(Clock::FromMs(ms)); }
  // The same time again: what a second Reseed in the same hundredth starts.
  [[nodiscard]] DrawsAt Again() const { return DrawsAt(ms_); }
  [[nodiscard]] std::uint32_t ms() const { return ms_; }
  int Next(int n) { return g_.Random(n); }
  // A draw with 0 taken as `zero`.
  int Next(int n, int zero) {
    const int v = g_.Random(n);
    return v == 0 ? zero : v;
  }

 private:
  std::uint32_t ms_;
  Generator g_;
};

// The first time of day from `from` on, hundredth by hundredth, whose draws
// satisfy `want`.
template <typename Want>
std::uint32_t FindClock(Want want, std::uint32_t from = kNoon) {
  for (std::uint32_t ms = from; ms < from + 3600U * 1000U; ms += 10) {
    DrawsAt d(ms);
    if (want(d)) return ms;
  }
  ADD_FAILURE() << "no time of day gives the wanted draws";
  return from;
}

// A rig in the state of a running game: the built-in Nouns and Targets are in
// place (start-up fills them, and every analysed line refills Nouns).
class GameRig : public Rig {
 public:
  explicit GameRig(std::string input = {}, std::uint32_t clock_ms = kNoon) : Rig(std::move(input), clock_ms) {
    FillNouns(st());
    FillTargets(st());
  }
};

}  // namespace morv::test
