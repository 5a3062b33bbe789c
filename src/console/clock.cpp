/*
 * Splits a count of milliseconds into clock fields, and lets time pass either by moving a counter
 * or by waiting through the Waiter. Pauses of zero length and the virtual waits still call the
 * waiter, with the earliest possible deadline. State changes only after the waiter returns, so a
 * wait that throws leaves the clock as it was.
 */
#include "console/clock.h"

#include <ctime>

namespace morv {

TimeOfDay Clock::FromMs(std::uint32_t ms) {
  // A whole day wraps to midnight; 3723450 gives 01:02:03.45.
  ms %= kDayMs;
  TimeOfDay t;
  t.hours = static_cast<int>(ms / 3600000U);
  t.minutes = static_cast<int>(ms / 60000U % 60U);
  t.seconds = static_cast<int>(ms / 1000U % 60U);
  t.hundredths = static_cast<int>(ms % 1000U / 10U);
  return t;
}

void VirtualClock::Pause(unsigned ms, Waiter& waiter) {
  // Nothing sleeps, but the backend still gets its chance to notice an interrupt.
  waiter.WaitUntil(std::chrono::steady_clock::time_point::min());
  if (ms != 0) Advance(ms);
}

void VirtualClock::WaitNextHundredth(std::uint32_t reading, Waiter& waiter) {
  waiter.WaitUntil(std::chrono::steady_clock::time_point::min());
  // Moves only if the clock still shows `reading`: 123 at 1234 ms goes to 1240. The day's last
  // hundredth, 8639999, wraps to 0.
  if (ms_ / 10U == reading) ms_ = ((reading + 1U) * 10U) % kDayMs;
}

std::uint32_t RealClock::NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  const std::time_t secs = ts.tv_sec;
  localtime_r(&secs, &local);
  // A leap second, reported as 60, counts as second 0, which keeps the sum below kDayMs.
  return static_cast<std::uint32_t>(local.tm_hour) * 3600000U +
         static_cast<std::uint32_t>(local.tm_min) * 60000U +
         static_cast<std::uint32_t>(local.tm_sec % 60) * 1000U +
         static_cast<std::uint32_t>(ts.tv_nsec / 1000000);
}

void RealClock::Pause(unsigned ms, Waiter& waiter) {
  if (ms == 0) {
    waiter.WaitUntil(std::chrono::steady_clock::time_point::min());
    return;
  }
  const SteadyTime now = steady_now_();
  // Follow on from the previous deadline when it has only just passed, so the
  // small overshoot of every sleep does not pile up over a run of pauses.
  SteadyTime base = now;
  // With a deadline of 100 ms, waking at 102 and pausing 50 ends at 150, not 152.
  if (last_deadline_ && now >= *last_deadline_ && now - *last_deadline_ < std::chrono::milliseconds(5)) {
    base = *last_deadline_;
  }
  const SteadyTime deadline = base + std::chrono::milliseconds(ms);
  waiter.WaitUntil(deadline);
  last_deadline_ = deadline;
}

void RealClock::WaitNextHundredth(std::uint32_t reading, Waiter& waiter) {
  for (;;) {
    const std::uint32_t now = NowMs();
    if (now / 10U != reading) return;
    // Between 1 and 10 ms: at 1234, six are left.
    const unsigned left = 10U - now % 10U;
    waiter.WaitUntil(steady_now_() + std::chrono::milliseconds(left));
  }
}

std::optional<std::uint32_t> ParseClock(std::string_view text) {
  // The length is tested first, so the fixed positions below exist.
  if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
  auto two = [&](std::size_t at) -> int {
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
  };
  const int h = two(0);
  const int m = two(3);
  const int s = two(6);
  const int c = two(9);
  if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || c < 0) return std::nullopt;
  return static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000 + c * 10);
}

}  // namespace morv
