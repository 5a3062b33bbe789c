#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/backends/plain.h"
#include "console/random.h"
#include "support/harness.h"

namespace morv {
namespace {

// A waiter that makes the time run to each deadline and `late` beyond it, as
// a sleep that wakes a little after its time does.
struct SteppingWaiter final : Waiter {
  SteadyTime now{};
  std::chrono::milliseconds late{1};
  std::vector<SteadyTime> deadlines;
  void WaitUntil(SteadyTime deadline) override {
    deadlines.push_back(deadline);
    if (deadline != SteadyTime::min() && deadline > now) now = deadline + late;
  }
};

constexpr std::uint32_t Ms(int h, int m, int s, int ms) {
  return static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000 + ms);
}

// ---- The virtual clock --------------------------------------------------

TEST(VirtualClock, PausesAdvanceByTheirLengthAndReturnAtOnce) {
  test::Rig rig({}, Ms(12, 0, 0, 0));
  rig.con().Pause(0);
  EXPECT_EQ(rig.clock().NowMs(), Ms(12, 0, 0, 0));
  rig.con().Pause(20);
  EXPECT_EQ(rig.clock().NowMs(), Ms(12, 0, 0, 20));
  rig.con().Pause(65535);
  EXPECT_EQ(rig.clock().NowMs(), Ms(12, 1, 5, 555));
  for (int i = 0; i < 40; ++i) rig.con().Pause(20);
  EXPECT_EQ(rig.clock().NowMs(), Ms(12, 1, 6, 355));
  EXPECT_EQ(rig.Output(), "");
  // Returning at once: no pause and no pacing wait asks the backend for real time.
  VirtualClock clock(Ms(12, 0, 0, 0));
  SteppingWaiter w;
  clock.Pause(65535, w);
  clock.Pause(20, w);
  clock.WaitNextHundredth(clock.HundredthsReading(), w);
  ASSERT_EQ(w.deadlines.size(), 3U);
  for (const SteadyTime& d : w.deadlines) EXPECT_EQ(d, SteadyTime::min());
  EXPECT_EQ(clock.NowMs(), Ms(12, 1, 5, 560));  // on to the next hundredth
}

TEST(VirtualClock, WrapsAtMidnight) {
  const struct {
    std::uint32_t start;
    unsigned pause;
    std::uint32_t after;
  } cases[] = {
      {Ms(23, 59, 59, 990), 10, 0},
      {Ms(23, 59, 59, 990), 20, 10},
      {Ms(23, 59, 59, 0), 65535, Ms(0, 1, 4, 535)},
      {Ms(0, 0, 0, 0), 0, 0},
  };
  for (const auto& c : cases) {
    test::Rig rig({}, c.start);
    rig.con().Pause(c.pause);
    EXPECT_EQ(rig.clock().NowMs(), c.after) << c.start << " + " << c.pause;
    EXPECT_EQ(rig.clock().Now().hours, static_cast<int>(c.after / 3600000U));
  }
}

TEST(VirtualClock, EachLineTakenIsOneSecond) {
  test::Rig rig("one\n\n42\n\n 7\n", Ms(23, 59, 58, 500));
  Str255 line;
  rig.con().ReadLine(line);
  EXPECT_EQ(rig.clock().NowMs(), Ms(23, 59, 59, 500));
  rig.con().ReadLine(line);  // an empty line is a line too
  EXPECT_EQ(rig.clock().NowMs(), Ms(0, 0, 0, 500));
  EXPECT_EQ(rig.con().ReadNumber(), std::optional<std::int16_t>(42));
  EXPECT_EQ(rig.clock().NowMs(), Ms(0, 0, 1, 500));
  EXPECT_EQ(rig.con().ReadNumber(), std::optional<std::int16_t>(7));  // skipped an empty line
  EXPECT_EQ(rig.clock().NowMs(), Ms(0, 0, 3, 500));
  // Writing takes no time.
  rig.con().WriteLine(std::string(200, 'x'));
  EXPECT_EQ(rig.clock().NowMs(), Ms(0, 0, 3, 500));
}

TEST(VirtualClock, WaitNextHundredthJumpsToItsStart) {
  const struct {
    std::uint32_t now;
    std::uint32_t after;
  } cases[] = {
      {Ms(12, 0, 0, 0), Ms(12, 0, 0, 10)},
      {Ms(12, 0, 0, 5), Ms(12, 0, 0, 10)},
      {Ms(12, 0, 0, 9), Ms(12, 0, 0, 10)},
      {Ms(12, 0, 0, 995), Ms(12, 0, 1, 0)},
      {Ms(23, 59, 59, 995), 0},
  };
  for (const auto& c : cases) {
    test::Rig rig({}, c.now);
    const std::uint32_t reading = rig.con().HundredthsReading();
    EXPECT_EQ(reading, c.now / 10U);
    rig.con().WaitNextHundredth(reading);
    EXPECT_EQ(rig.clock().NowMs(), c.after) << c.now;
    // A reading that is already old does not wait at all.
    rig.con().WaitNextHundredth(reading);
    EXPECT_EQ(rig.clock().NowMs(), c.after) << c.now;
  }
}

TEST(VirtualClock, TimeOfDayParts) {
  const TimeOfDay t = Clock::FromMs(Ms(12, 34, 56, 789));
  EXPECT_EQ(t.hours, 12);
  EXPECT_EQ(t.minutes, 34);
  EXPECT_EQ(t.seconds, 56);
  EXPECT_EQ(t.hundredths, 78);  // the milliseconds within the second divided by 10
}

TEST(ParseClock, Forms) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"00:00:00.00", 0},
      {"23:59:59.99", Ms(23, 59, 59, 990)},
      {"12:34:56.78", Ms(12, 34, 56, 780)},
      {"09:05:03.01", Ms(9, 5, 3, 10)},
      {"24:00:00.00", std::nullopt},
      {"12:60:00.00", std::nullopt},
      {"12:00:60.00", std::nullopt},
      {"99:00:00.00", std::nullopt},
      {"1:00:00.00", std::nullopt},
      {"01:0:00.00", std::nullopt},
      {"12:00:00.0", std::nullopt},
      {"12:00:00.000", std::nullopt},
      {"12:00:00", std::nullopt},
      {"12:00:00,00", std::nullopt},
      {"12-00-00.00", std::nullopt},
      {"12:00:00:00", std::nullopt},
      {"12:00.00:00", std::nullopt},
      {" 1:00:00.00", std::nullopt},
      {"+1:00:00.00", std::nullopt},
      {"-1:00:00.00", std::nullopt},
      {"12:00:00.-1", std::nullopt},
      {"ab:cd:ef.gh", std::nullopt},
      {"12:00:00.00 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseClock(text), want) << "'" << text << "'";
}

// ---- Reseed and Random --------------------------------------------------

// Seeds and draws worked out by hand from
//   seed = (seconds*256 + hundredths)*65536 + hours*256 + minutes,
//   seed = seed*134775813 + 1 (mod 2^32), draw = (seed div 65536) mod n.
struct DrawCase {
  std::uint32_t time;  // ms since midnight
  std::uint32_t seed;
  std::vector<std::pair<int, int>> draws;  // n, result
};

TEST(Generator, ReseedAndDrawsFromTheTimeOfDay) {
  const DrawCase cases[] = {
      {Ms(12, 34, 56, 789), 944639010U, {{100, 15}, {7, 3}, {32767, 3917}, {1000, 893}}},
      {Ms(0, 0, 0, 0), 0U, {{100, 0}, {7, 5}, {32767, 23662}, {1000, 276}}},
      {Ms(23, 59, 59, 999), 996349755U, {{100, 53}, {7, 5}, {32767, 30661}, {1000, 666}}},
      {Ms(12, 0, 0, 0), 3072U, {{100, 60}, {7, 6}, {32767, 3203}, {1000, 873}}},
  };
  for (const DrawCase& c : cases) {
    test::Rig rig({}, c.time);
    rig.con().Reseed();
    EXPECT_EQ(rig.con().generator().seed(), c.seed) << c.time;
    for (const auto& [n, want] : c.draws) EXPECT_EQ(rig.con().Random(n), want) << c.time << " n=" << n;
  }
}

TEST(Generator, SeedSequence) {
  Generator g;
  g.set_seed(0);
  g.Random(10);
  EXPECT_EQ(g.seed(), 1U);
  g.Random(10);
  EXPECT_EQ(g.seed(), 134775814U);
  g.set_seed(944639010U);
  g.Random(2);
  EXPECT_EQ(g.seed(), 3369583787U);
}

TEST(Generator, RandomOfOneIsAlwaysZero) {
  Generator g;
  for (std::uint32_t s : {0U, 1U, 12345U, 944639010U, 0xFFFFFFFFU}) {
    g.set_seed(s);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(g.Random(1), 0) << s << " draw " << i;
  }
}

TEST(Generator, DrawsStayInRange) {
  Generator g;
  g.set_seed(777);
  for (int n : {2, 3, 10, 20, 21, 40, 32767}) {
    for (int i = 0; i < 2000; ++i) {
      const int r = g.Random(n);
      ASSERT_GE(r, 0);
      ASSERT_LT(r, n);
    }
  }
}

TEST(Generator, ReseedsInTheSameHundredthRepeat) {
  test::Rig rig({}, Ms(8, 15, 30, 120));
  rig.con().Reseed();
  const int a1 = rig.con().Random(32767);
  const int a2 = rig.con().Random(32767);
  rig.clock().Advance(9);  // 08:15:30.129: still hundredth 12
  rig.con().Reseed();
  EXPECT_EQ(rig.con().Random(32767), a1);
  EXPECT_EQ(rig.con().Random(32767), a2);
  rig.clock().Advance(1);  // 08:15:30.130: the next hundredth
  rig.con().Reseed();
  EXPECT_EQ(rig.con().generator().seed(), (30U * 256U + 13U) * 65536U + 8U * 256U + 15U);
}

// ---- The acid flash -----------------------------------------------------

// A backend that remembers the screen and the time at every Show.
class RecordingBackend final : public Backend {
 public:
  explicit RecordingBackend(Clock& c) : clock_(c) {}
  struct Shot {
    std::uint32_t ms;
    ScreenModel screen;
  };
  std::vector<Shot> shots;

  ScreenModel screen;
  OutputSink* Output() override { return &screen; }
  void Show() override { shots.push_back({clock_.NowMs(), screen}); }
  Key NextKey() override { throw EndOfInput{}; }
  void WaitUntil(SteadyTime) override {}

 private:
  Clock& clock_;
};

bool AllBlankIn(const ScreenModel& s, int bg) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (s.At(col, row).ch != ' ' || s.At(col, row).bg != bg) return false;
    }
  }
  return true;
}

TEST(AcidFlash, GreyForTheFlashThenBlankGreenOnBlack) {
  for (const auto& [before, flash] : {std::pair<unsigned, unsigned>{2, 8}, {332, 508}}) {
    VirtualClock clock(Ms(10, 0, 0, 0));
    RecordingBackend backend(clock);
    Console con(backend, clock);
    con.SetTextColor(4);
    con.SetTextBackground(1);
    con.WriteLine("on the screen before");
    con.AcidFlash(before, flash);

    ASSERT_EQ(backend.shots.size(), 2U);
    // The first pause: the old screen is still up.
    EXPECT_EQ(backend.shots[0].ms, Ms(10, 0, 0, 0));
    EXPECT_EQ(backend.shots[0].screen.RowText(1), "on the screen before");
    // The flash: all light grey, blue on grey.
    EXPECT_EQ(backend.shots[1].ms, Ms(10, 0, 0, static_cast<int>(before)));
    EXPECT_TRUE(AllBlankIn(backend.shots[1].screen, 7));
    EXPECT_EQ(backend.shots[1].screen.fg(), 1);
    // After it: blank in green on black, cursor at the top left, the time passed.
    const ScreenModel& s = backend.screen;
    EXPECT_TRUE(AllBlankIn(s, 0));
    EXPECT_EQ(s.fg(), 2);
    EXPECT_EQ(s.bg(), 0);
    EXPECT_EQ(s.col(), 1);
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(clock.NowMs(), Ms(10, 0, 0, static_cast<int>(before + flash)));
  }
}

// ---- Real pauses --------------------------------------------------------

// Only the lower bound: how little a pause oversleeps depends on the machine,
// and is measured in bench/measure.py (the pauses to the name prompt).
TEST(RealClock, FortyPausesOf20msTakeAtLeast800ms) {
  RealClock clock;
  StringSource in("");
  StringSink out;
  PlainBackend backend(in, out);
  Console con(backend, clock);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 40; ++i) con.Pause(20);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(took.count(), 800000);
}

TEST(RealClock, PauseZeroAsksForNoWait) {
  SteppingWaiter w;
  w.now = SteadyTime{} + std::chrono::hours(1);
  const SteadyTime t0 = w.now;
  RealClock clock([&w] { return w.now; });
  for (int i = 0; i < 1000; ++i) clock.Pause(0, w);
  ASSERT_EQ(w.deadlines.size(), 1000U);
  for (const SteadyTime& d : w.deadlines) EXPECT_EQ(d, SteadyTime::min());
  EXPECT_EQ(w.now, t0);
}

TEST(RealClock, TimeOfDayIsWithinTheDay) {
  RealClock clock;
  const std::uint32_t ms = clock.NowMs();
  EXPECT_LT(ms, Clock::kDayMs);
  const std::uint32_t reading = clock.HundredthsReading();
  StringSource in("");
  StringSink out;
  PlainBackend backend(in, out);
  clock.WaitNextHundredth(reading, backend);
  EXPECT_NE(clock.HundredthsReading(), reading);
}

// ---- Chained pause deadlines, on a steady clock the test moves ------------

TEST(RealClockDeadlines, APauseFollowsOnFromTheLastDeadlineWhenItHasJustPassed) {
  using std::chrono::milliseconds;
  SteppingWaiter w;
  w.now = SteadyTime{} + std::chrono::hours(1);
  const SteadyTime t0 = w.now;
  RealClock clock([&w] { return w.now; });
  // Forty pauses of 20 ms, each waking 1 ms late, end exactly 800 ms on.
  for (int i = 0; i < 40; ++i) clock.Pause(20, w);
  ASSERT_EQ(w.deadlines.size(), 40U);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(w.deadlines[static_cast<std::size_t>(i)], t0 + milliseconds(20 * (i + 1))) << i;
  // A pause of 0 waits for nothing and keeps the chain.
  clock.Pause(0, w);
  EXPECT_EQ(w.deadlines.back(), SteadyTime::min());
  clock.Pause(20, w);
  EXPECT_EQ(w.deadlines.back(), t0 + milliseconds(820));
  // Woken 4 ms late: still the chain. 5 ms or more: the next pause starts from now.
  w.late = milliseconds(4);
  clock.Pause(20, w);
  EXPECT_EQ(w.deadlines.back(), t0 + milliseconds(840));
  clock.Pause(20, w);
  EXPECT_EQ(w.deadlines.back(), t0 + milliseconds(860));
  w.late = milliseconds(5);
  clock.Pause(20, w);
  EXPECT_EQ(w.deadlines.back(), t0 + milliseconds(880));
  clock.Pause(20, w);  // now is 885: too late to follow on
  EXPECT_EQ(w.deadlines.back(), t0 + milliseconds(905));
  // Time spent elsewhere (a line typed) breaks the chain too.
  w.now += std::chrono::seconds(3);
  const SteadyTime before = w.now;
  clock.Pause(100, w);
  EXPECT_EQ(w.deadlines.back(), before + milliseconds(100));
}

}  // namespace
}  // namespace morv
