// Helpers for the cast tests: the draws a Reseed at a given time of day
// starts, a search for a time that gives the wanted draws, and the built-in
// lists as the cast's texts name them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/clock.h"
#include "console/random.h"
#include "support/harness.h"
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

// Targets rows 1..10: Name, Subject, Possessive.
struct Who {
  std::string_view name, subject, possessive;
};
constexpr std::array<Who, 11> kWho = {{
    {"", "", ""},
    {"YOU", "YOU", "YOUR"},
    {"MORV", "HE", "HIS"},
    {"ED", "HE", "HIS"},
    {"KITE MAN", "HE", "HIS"},
    {"JEB", "HE", "HIS"},
    {"ETHEL", "SHE", "HER"},
    {"RALPH", "HE", "HIS"},
    {"SANTA", "HE", "HIS"},
    {"NORMAN", "HE", "HIS"},
    {"\"GOD\"", "IT", "ITS"},
}};

// Nouns rows 1..20; row 0 of the Noun reads "IT".
constexpr std::array<std::string_view, 21> kNoun = {
    "IT",
    "KITTY",
    "CAN",
    "ROCK",
    "FROG",
    "AIRPLANE",
    "FISH",
    "ATTACHED RABBIT HEAD",
    "NORMAN",
    "RELIGION LIKE GLOMPHIDIOUS",
    "LUMP OF UNATTENDED PAKISTANI CLAY",
    "SPLEEN BEAN",
    "MORV",
    "BANDICOOTS",
    "CLOWN OF MORV",
    "KITTY LITTER",
    "VINYL BED SHEETING",
    "SMALL BALD TATTOOED ASIAN BOY",
    "CHICKEN",
    "PLASTIC SPOON",
    "AIRPLANE",
};
constexpr std::array<std::string_view, 21> kModifier = {
    "",
    "BIG",
    "COVERED IN",
    "UGLY",
    "BLEEDING",
    "STINKING",
    "SMALL",
    "NO",
    "NASTY",
    "LIKE A CANTALOPE",
    "RESEMBLING A",
    "SIMPLE MINDED",
    "BLUE",
    "NASTY LITTLE",
    "DISEASE INFESTED",
    "MIGHT BE A DUMB",
    "ANAL RETENTIVE",
    "TESTING THE NEIGHBORING",
    "WITH A",
    "POWDER BABY",
    "EXPOSE ALL OF THE",
};

inline std::string Noun(int row) { return std::string(kNoun.at(static_cast<std::size_t>(row))); }
inline std::string Modifier(int row) { return std::string(kModifier.at(static_cast<std::size_t>(row))); }
inline std::string NameOf(int row) { return std::string(kWho.at(static_cast<std::size_t>(row)).name); }

// The jibe a line ending in "!" draws from the target.
inline std::string Jibe(std::string_view target) {
  return std::string(target) + ": noT enoUgh FibEr iN yOUr diet, eh?\n";
}

// The canned answers 0..7 to a closing "?" (those with no further pieces).
constexpr std::array<std::string_view, 8> kAnswer = {
    "HUH?", "YES", "NO", "OCCASSIONALY", "ONLY ON TUESDAY..ER...", "PETE!", "I MIGHT", "THATS STUPID",
};
inline std::string Answer(std::string_view target, int n) {
  return std::string(target) + ": " + std::string(kAnswer.at(static_cast<std::size_t>(n))) + "...\n";
}

}  // namespace morv::test
