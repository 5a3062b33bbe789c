// The time of day and the pauses, behind one interface, so that scripted runs
// and tests never sleep and every draw can be reproduced.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "console/random.h"

namespace morv {

using SteadyTime = std::chrono::steady_clock::time_point;

// Whoever can wait: the console's backend, which keeps type-ahead and watches
// for the interrupt while the time passes.
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual void WaitUntil(SteadyTime deadline) = 0;
};

class Clock {
 public:
  static constexpr std::uint32_t kDayMs = 24U * 60U * 60U * 1000U;

  virtual ~Clock() = default;
  // Milliseconds since midnight, local time.
  virtual std::uint32_t NowMs() = 0;
  // Waits ms milliseconds (0 does not wait).
  virtual void Pause(unsigned ms, Waiter& waiter) = 0;
  // A keyboard line was taken.
  virtual void LineTaken() = 0;
  // True when a pause takes real time.
  [[nodiscard]] virtual bool Sleeps() const = 0;
  // Waits until the time of day, read to the hundredth, is no longer `reading`.
  virtual void WaitNextHundredth(std::uint32_t reading, Waiter& waiter) = 0;

  // The time of day to the hundredth; worked out again only once the clock
  // has moved on to another hundredth.
  TimeOfDay Now() {
    const std::uint32_t hundredths = NowMs() / 10U;
    if (hundredths != now_hundredths_) {
      now_ = FromMs(hundredths * 10U);
      now_hundredths_ = hundredths;
    }
    return now_;
  }
  // The time of day to the hundredth, as one number (hundredths since midnight).
  std::uint32_t HundredthsReading() { return NowMs() / 10U; }

  static TimeOfDay FromMs(std::uint32_t ms);

 private:
  std::uint32_t now_hundredths_ = 0;  // FromMs(0) is midnight: the first reading needs no work
  TimeOfDay now_{};
};

// The clock of scripted runs: starts at a given time and moves only by the
// pauses (their length), the lines taken (one second each) and the pacing wait.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(std::uint32_t start_ms) : ms_(start_ms % kDayMs) {}
  std::uint32_t NowMs() override { return ms_; }
  void Pause(unsigned ms, Waiter& waiter) override;
  void LineTaken() override { Advance(1000); }
  [[nodiscard]] bool Sleeps() const override { return false; }
  void WaitNextHundredth(std::uint32_t reading, Waiter& waiter) override;
  void Advance(std::uint64_t ms) { ms_ = static_cast<std::uint32_t>((ms_ + ms) % kDayMs); }

 private:
  std::uint32_t ms_;
};

// Local time and real waits. Each pause sleeps to an absolute deadline that
// follows on from the last one, so a run of short pauses does not add up the
// overshoot of each sleep.
class RealClock final : public Clock {
 public:
  // `steady_now` reads the clock the pauses are measured on (tests pass their own).
  explicit RealClock(std::function<SteadyTime()> steady_now = [] { return std::chrono::steady_clock::now(); })
      : steady_now_(std::move(steady_now)) {}
  std::uint32_t NowMs() override;
  void Pause(unsigned ms, Waiter& waiter) override;
  void LineTaken() override {}
  [[nodiscard]] bool Sleeps() const override { return true; }
  void WaitNextHundredth(std::uint32_t reading, Waiter& waiter) override;

 private:
  std::function<SteadyTime()> steady_now_;
  std::optional<SteadyTime> last_deadline_;
};

// "HH:MM:SS.CC" with HH 00-23, MM and SS 00-59, CC 00-99, exactly; ms since midnight.
std::optional<std::uint32_t> ParseClock(std::string_view text);

}  // namespace morv
