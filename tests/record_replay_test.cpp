// Games recorded at their seams and played back: the replay writes the same
// bytes and leaves the same "memory" and dump, whatever the game met on the
// way (an interrupt, a signal, a failed save, a word file changed under it);
// and a record changed in one key or one reading is told as diverging at the
// first reading that checks the output after it.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "console/errors.h"
#include "console/signals.h"
#include "main/records.h"
#include "record/cast.h"
#include "record/compress.h"
#include "record/playback.h"
#include "record/recording.h"
#include "support/memfs.h"
#include "support/whole_run.h"

namespace morv {
namespace {

using test::BoundedSink;
using test::PlayBounded;
using test::PutDefaultFiles;

// What the world does to a game besides its keys: a signal between two
// console operations, or the interrupt in the middle of a wait.
class Meddler final : public Backend {
 public:
  enum class How { Nothing, SignalAfterShows, InterruptInWait };
  Meddler(Backend& inner, How how, int n, int sig) : inner_(inner), how_(how), n_(n), sig_(sig) {}
  OutputSink* Output() override { return inner_.Output(); }
  void Show() override {
    inner_.Show();
    if (how_ == How::SignalAfterShows && ++count_ == n_) SetPendingSignalForTest(sig_);
  }
  Key NextKey() override { return inner_.NextKey(); }
  std::string_view TakePrintableRun(std::size_t max) override { return inner_.TakePrintableRun(max); }
  void WaitUntil(SteadyTime t) override {
    if (how_ == How::InterruptInWait && ++count_ == n_) throw Interrupted{};
    inner_.WaitUntil(t);
  }
  void Stop() override { inner_.Stop(); }

 private:
  Backend& inner_;
  How how_;
  int n_;
  int sig_;
  int count_ = 0;
};

// Another program writing "actions" while the game runs: before the game's
// n-th opening of it.
class ActionsEditor final : public PassingFileSystem {
 public:
  ActionsEditor(MemFileSystem& mem, FileSystem& inner, int n) : PassingFileSystem(inner), mem_(mem), n_(n) {}
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    if (path == "actions" && ++opens_ == n_) mem_.files["actions"] = mem_.files["actions"] + "zebra\r\n";
    return PassingFileSystem::Open(path, flags, mode, fd);
  }

 private:
  MemFileSystem& mem_;
  int n_;
  int opens_ = 0;
};

struct Case {
  const char* name;
  std::string input;
  int status;                   // the game's
  bool terminal_keys = false;   // keys decoded as a terminal's: byte 3 is Ctrl-C
  Meddler::How how = Meddler::How::Nothing;
  int n = 0;
  int sig = 0;
  FaultyFileSystem::Op fail = FaultyFileSystem::Op::kCount;  // this call's first one fails
  int actions_edited_at = 0;    // the opening of "actions" before which it changes
  std::string_view leave_out = {};  // a word file missing from the start
};

struct Game {
  int status = -1;
  std::string out;
  std::map<std::string, std::string> files;
  std::string packed;  // the record
  std::string cast;    // the terminal recording, drawn as it played
  std::optional<CastTimes> cast_times;  // the times of its moments
};

Game PlayRecorded(const Case& c) {
  MemFileSystem mem;
  PutDefaultFiles(mem, c.leave_out);
  FaultyFileSystem faulty(mem);
  if (c.fail != FaultyFileSystem::Op::kCount) faulty.FailNth(c.fail, 1, ENOSPC);
  ActionsEditor edited(mem, faulty, c.actions_edited_at);
  StringSource in(c.input);
  BoundedSink out;
  PlainBackend plain(in, out);
  if (c.terminal_keys) plain.FromTerminal(TerminalEcho{true, false, false});
  Meddler meddled(plain, c.how, c.n, c.sig);
  VirtualClock clock(12U * 3600U * 1000U);
  Recorder rec(ClockKind::Virtual);
  rec.StartFrom(mem);
  RecordingClock rclock(clock, rec);
  RecordingBackend rbackend(meddled, rec);
  Game g;
  std::string err;
  // Both timed by the game's own clock, as a replay's recording is.
  const auto seconds = [&clock] { return clock.NowMs() / 1000.0; };
  StringSink cast;
  CastWriter writer(cast, seconds);
  g.cast_times.emplace(seconds);
  {
    RecordingFileSystem rfs(edited, rec);
    g.status = PlayBounded(rbackend, rclock, rfs, err, out, {&writer, &*g.cast_times});
    rfs.Settle();
  }
  g.cast = cast.data();
  std::string why;
  const auto record = rec.Finish(g.status, why);
  SetPendingSignalForTest(0);
  EXPECT_TRUE(record.has_value()) << why;
  if (record) g.packed = Compress(EncodeRecord(*record)).value_or("");
  g.out = out.data();
  g.files = mem.files;
  return g;
}

struct Replayed {
  Game game;
  bool matched = false;
  std::uint64_t at = 0;
  std::string why;
};

// The readings of a replay as the game took them: for each, whether a line
// was taken since the one before (the clock hears of every line first).
class ReadingWatcher final : public Clock {
 public:
  explicit ReadingWatcher(Clock& inner) : inner_(inner) {}
  std::uint32_t NowMs() override {
    after_line.push_back(line_);
    line_ = false;
    return inner_.NowMs();
  }
  void Pause(unsigned ms, Waiter& w) override { inner_.Pause(ms, w); }
  void LineTaken() override {
    line_ = true;
    inner_.LineTaken();
  }
  [[nodiscard]] bool Sleeps() const override { return inner_.Sleeps(); }
  void WaitNextHundredth(std::uint32_t reading, Waiter& w) override { inner_.WaitNextHundredth(reading, w); }
  std::vector<bool> after_line;

 private:
  Clock& inner_;
  bool line_ = false;
};

Replayed Replay(const Record& r, std::vector<bool>* after_line = nullptr) {
  Replayed rp;
  Playback p(r, ReplayPace{0});
  ReplayClock replay_clock(p);
  ReadingWatcher clock(replay_clock);
  StringSource none("");
  BoundedSink out;
  PlainBackend plain(none, out);
  ReplayBackend backend(plain, p);
  ReplayFileSystem fs(p);
  std::string err;
  rp.game.status = PlayBounded(backend, clock, fs, err, out);
  SetPendingSignalForTest(0);
  rp.matched = p.Finish(rp.game.status, fs.files());
  rp.at = p.diverged_at();
  rp.why = p.why();
  rp.game.out = out.data();
  rp.game.files = fs.files();
  if (after_line != nullptr) *after_line = clock.after_line;
  return rp;
}

Record Decoded(const std::string& packed) {
  auto r = RecordFromBytes(packed);
  if (auto* refused = std::get_if<RecordRefusal>(&r)) {
    ADD_FAILURE() << refused->message;
    return {};
  }
  return std::get<Record>(r);
}

const std::string kTalk = "Bob\nhello there morv\nwhat is a llama\nthe cat sat on the mat\n";

const Case kCases[] = {
    {.name = "a game to END", .input = kTalk + "END\n", .status = 0},
    {.name = "a slash dialogue", .input = "Bob\n/list\n/dose\nmyself\nfive\n3\nhi\nEND\n", .status = 0},
    {.name = "a reload word", .input = "Bob\nwell /#4:TEQZK and then\nsome more words\nEND\n", .status = 0},
    {.name = "an overdose", .input = "bob\n/dose\nmyself\n21\nany key\n", .status = 0},
    {.name = "the end of input", .input = kTalk, .status = 1},
    {.name = "a last line without its end", .input = "Bob\nhello\nEND", .status = 0},
    // The keys past the line's room come one by one after its run (and are dropped).
    {.name = "a line past its room", .input = "Bob\n" + std::string(140, 'w') + "\nEND\n", .status = 0},
    {.name = "Ctrl-C typed in a line", .input = "Bob\nhello\nhal\x03", .status = 255, .terminal_keys = true},
    {.name = "Ctrl-C in a pause", .input = kTalk + "END\n", .status = 255, .how = Meddler::How::InterruptInWait,
     .n = 30},
    {.name = "SIGTERM noticed between operations", .input = kTalk + "END\n", .status = 128 + SIGTERM,
     .how = Meddler::How::SignalAfterShows, .n = 12, .sig = SIGTERM},
    {.name = "the interrupt noticed between operations", .input = kTalk + "END\n", .status = 255,
     .how = Meddler::How::SignalAfterShows, .n = 7, .sig = SIGINT},
    {.name = "a save that fails", .input = kTalk + "END\n", .status = LinuxErrorNumber(ENOSPC), .fail = FaultyFileSystem::Op::Rename},
    {.name = "a word file that cannot be read", .input = kTalk + "END\n", .status = LinuxErrorNumber(ENOSPC),
     .fail = FaultyFileSystem::Op::Read},
    {.name = "actions edited during the game", .input = kTalk + "zebra\nEND\n", .status = 0,
     .actions_edited_at = 3},
    {.name = "no memory to start from", .input = kTalk + "END\n", .status = 2, .leave_out = "memory"},
};

TEST(RecordReplay, EveryKindOfGameReplaysByteForByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Game g = PlayRecorded(c);
    EXPECT_EQ(g.status, c.status);
    ASSERT_FALSE(g.packed.empty());
    const Replayed rp = Replay(Decoded(g.packed));
    EXPECT_TRUE(rp.matched) << "diverged at reading " << rp.at << ": " << rp.why;
    EXPECT_EQ(rp.game.status, g.status);
    EXPECT_EQ(rp.game.out, g.out);
    for (const char* name : {"memory", "fecalmatter.dmp", "actions"}) {
      const auto a = g.files.find(name);
      const auto b = rp.game.files.find(name);
      ASSERT_EQ(a == g.files.end(), b == rp.game.files.end()) << name;
      if (a != g.files.end()) {
        EXPECT_EQ(a->second, b->second) << name;
      }
    }
  }
}

// The page draws its terminal recording once a game has ended, from its
// record and the times of its moments: the same bytes as drawn while it played.
TEST(RecordReplay, ATerminalRecordingMadeFromTheRecordIsTheOneDrawnAsItPlayed) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Game g = PlayRecorded(c);
    const Record r = Decoded(g.packed);
    ASSERT_GT(g.cast_times->times().size(), 5U);
    StringSink made;
    EXPECT_TRUE(CastOfRecord(r, *g.cast_times, Remedies::CommandLine, made));
    EXPECT_EQ(made.data(), g.cast);
    // One moment's time short, or one too many: no recording.
    for (const int change : {-1, 1}) {
      std::vector<double> times = g.cast_times->times();
      if (change < 0) {
        times.pop_back();
      } else {
        times.push_back(times.back());
      }
      std::size_t next = 0;
      CastTimes other([&] { return times[next++]; });
      for (std::size_t i = 0; i < times.size(); ++i) other.Pass();
      StringSink unfit;
      EXPECT_FALSE(CastOfRecord(r, other, Remedies::CommandLine, unfit)) << change;
    }
  }
}

TEST(RecordReplay, AGameFromTheDefaultsCarriesNoWordFiles) {
  const Game g = PlayRecorded({.name = "defaults", .input = kTalk + "END\n", .status = 0});
  const Record r = Decoded(g.packed);
  EXPECT_TRUE(r.defaults);
  EXPECT_LT(g.packed.size(), 400U);
  const Game other = PlayRecorded({.name = "no memory", .input = kTalk + "END\n", .status = 2, .leave_out = "memory"});
  const Record without = Decoded(other.packed);
  EXPECT_FALSE(without.defaults);
  EXPECT_EQ(without.files.size(), 5U);
}

// The keys of a record, item by item, and written back.
std::vector<KeyItem> KeysOf(const Record& r) {
  std::vector<KeyItem> items;
  std::size_t pos = 0;
  std::string why;
  KeyItem item;
  while (pos < r.keys.size() && NextKeyItem(r.keys, pos, item, why)) items.push_back(item);
  EXPECT_EQ(pos, r.keys.size()) << why;
  return items;
}
std::string KeysFrom(const std::vector<KeyItem>& items) {
  std::string keys;
  for (const KeyItem& i : items) PutKeyItem(keys, i);
  return keys;
}

// The readings of a record in the order the game took them (`after_line`
// says which stream each came from), and written back.
std::vector<ReadingItem> ReadingsOf(const Record& r, const std::vector<bool>& after_line) {
  std::vector<ReadingItem> items;
  std::size_t line_pos = 0;
  std::size_t game_pos = 0;
  std::string why;
  for (const bool line : after_line) {
    ReadingItem item;
    EXPECT_TRUE(NextReading(line ? r.line_readings : r.game_readings, line, line ? line_pos : game_pos, item, why))
        << why;
    items.push_back(item);
  }
  EXPECT_EQ(line_pos, r.line_readings.size());
  EXPECT_EQ(game_pos, r.game_readings.size());
  return items;
}
void PutReadings(Record& r, const std::vector<ReadingItem>& items) {
  r.line_readings.clear();
  r.game_readings.clear();
  for (const ReadingItem& i : items) PutReading(r, i);
}

// A game to its end recorded, its record, whether that replays, and for each
// reading of the replay whether a line came before it.
struct Recorded {
  Game game;
  Record record;
  bool matched = false;
  std::vector<bool> after_line;
};
Recorded RecordedGame(const std::string& input) {
  Recorded t;
  t.game = PlayRecorded({.name = "talk", .input = input, .status = 0});
  t.record = Decoded(t.game.packed);
  t.matched = Replay(t.record, &t.after_line).matched;
  return t;
}

// The record with its keys as `items`, replayed.
Replayed ReplayedWithKeys(const Record& r, const std::vector<KeyItem>& items) {
  Record changed = r;
  changed.keys = KeysFrom(items);
  return Replay(changed);
}

// The number of the reading that follows the n-th line taken (from 1).
std::uint64_t ReadingAfterLine(const std::vector<bool>& after_line, int n) {
  for (std::size_t i = 0; i < after_line.size(); ++i) {
    if (after_line[i] && --n == 0) return i + 1;
  }
  ADD_FAILURE() << "no reading after line " << n;
  return 0;
}

// On the virtual clock the game's pauses, waits and lines say every reading
// to the hundredth: past the first (from midnight) each is 0 off its forecast.
TEST(RecordReplay, VirtualClockReadingsComeAsForecast) {
  const Recorded t = RecordedGame("Bob\n/list\n/dose\nmyself\nfive\n3\n" + kTalk + "END\n");
  ASSERT_TRUE(t.matched);
  const std::vector<ReadingItem> readings = ReadingsOf(t.record, t.after_line);
  ASSERT_GT(readings.size(), 20U);
  EXPECT_EQ(ReadingDelta(readings[0].off, 0), 12U * 3600U * 100U);
  int lines = 0;
  for (std::size_t i = 1; i < readings.size(); ++i) {
    EXPECT_EQ(readings[i].off, 0) << "reading " << i + 1;
    lines += readings[i].after_line ? 1 : 0;
  }
  EXPECT_GE(lines, 5);
}

// Keeps the deadlines a paced replay asks for, without waiting.
class DeadlineWaiter final : public Waiter {
 public:
  void WaitUntil(SteadyTime deadline) override { deadlines.push_back(deadline); }
  std::vector<SteadyTime> deadlines;
};

TEST(RecordReplay, APacedReplayWaitsForALineNoLongerThanItsReadingSays) {
  // On the real clock the reading after a line may come a hundredth below
  // what the game forecast once it had the line (it waited for the clock to
  // move on, and the clock had already moved): the keys are then due at
  // once, never a day on.
  for (const std::int32_t off : {-1, -5, 0, 3}) {
    Record r;
    r.clock = ClockKind::Real;
    PutReading(r, ReadingItem{.after_line = false, .check = 0, .off = 0});
    PutKeyItem(r.keys, KeyItem{.kind = KeyItem::Kind::Run, .run = "hi", .key = {}});
    PutReading(r, ReadingItem{.after_line = true, .check = 1, .off = off});
    Playback p(r, ReplayPace{1});
    DeadlineWaiter w;
    p.WaitWith(w);
    (void)p.TakeReading();
    EXPECT_EQ(p.TakeRun(kRunLimit), "hi") << off;
    EXPECT_NEAR(p.game_seconds(), std::max(off, 0) / 100.0, 1e-9) << off;
    EXPECT_FALSE(w.deadlines.empty()) << off;
  }
}

TEST(RecordReplay, OneKeyChangedDivergesAtTheReadingAfterItsLine) {
  const Recorded t = RecordedGame(kTalk + "END\n");
  ASSERT_TRUE(t.matched);
  std::vector<KeyItem> keys = KeysOf(t.record);
  std::vector<std::string> runs;
  for (KeyItem& k : keys) {
    if (k.kind == KeyItem::Kind::Run) runs.emplace_back(k.run);
  }
  ASSERT_GE(runs.size(), 3U);
  EXPECT_EQ(runs[2], "what is a llama");
  runs[2].back() = 'x';
  std::size_t n = 0;
  for (KeyItem& k : keys) {
    if (k.kind == KeyItem::Kind::Run) k.run = runs[n++];
  }
  const Replayed rp = ReplayedWithKeys(t.record, keys);
  EXPECT_FALSE(rp.matched);
  EXPECT_EQ(rp.at, ReadingAfterLine(t.after_line, 3)) << rp.why;
}

// The same line typed otherwise (its last key on its own, not in the run):
// the game writes the same, but it is not the game of the record; told at
// the reading after the line, as a changed key is.
TEST(RecordReplay, ALineTypedOtherwiseDivergesAtTheReadingAfterIt) {
  const Recorded t = RecordedGame(kTalk + "END\n");
  ASSERT_TRUE(t.matched);
  const std::vector<KeyItem> keys = KeysOf(t.record);
  std::vector<KeyItem> split;
  const std::string llama = "what is a llama";
  for (const KeyItem& k : keys) {
    if (k.kind == KeyItem::Kind::Run && k.run == llama) {
      KeyItem head = k;
      head.run = std::string_view(llama).substr(0, llama.size() - 1);
      KeyItem last;
      last.key = Key{Key::Kind::Char, 'a'};
      split.push_back(head);
      split.push_back(last);
    } else {
      split.push_back(k);
    }
  }
  ASSERT_EQ(split.size(), keys.size() + 1);
  const Replayed rp = ReplayedWithKeys(t.record, split);
  // The same up to the line and its echo (past the divergence the replay plays on its own).
  const std::string& out = t.game.out;
  const std::string line = "> " + llama + "\n";
  ASSERT_NE(out.find(line), std::string::npos);
  EXPECT_EQ(rp.game.out.substr(0, out.find(line) + line.size()), out.substr(0, out.find(line) + line.size()));
  EXPECT_FALSE(rp.matched);
  EXPECT_EQ(rp.at, ReadingAfterLine(t.after_line, 3)) << rp.why;
}

// A reading changed alone (the next one takes the change back) is found
// never before it, and by the first checked reading after it where the output
// up to there depends on it.
TEST(RecordReplay, OneReadingChangedDivergesAtThatReading) {
  const Recorded t = RecordedGame(kTalk + "END\n");
  ASSERT_TRUE(t.matched);
  const std::vector<ReadingItem> readings = ReadingsOf(t.record, t.after_line);
  int at_once = 0;  // the changes found by the next check
  for (std::size_t k = 0; k + 1 < readings.size() && k < 40; ++k) {
    std::size_t checked = k + 1;  // the first checked reading after reading k+1, counted from 0
    while (checked < readings.size() && !readings[checked].after_line) ++checked;
    std::vector<ReadingItem> moved = readings;
    moved[k].off += 7;
    moved[k + 1].off -= 7;
    Record changed = t.record;
    PutReadings(changed, moved);
    const Replayed rp = Replay(changed);
    if (rp.matched) continue;
    // Found at the changed reading at the earliest; by the next check where
    // the output up to it depends on the reading (a scene drawn at once).
    EXPECT_GE(rp.at, k + 1) << "reading " << k + 1 << ": " << rp.why;
    if (rp.at <= checked + 1) ++at_once;
  }
  EXPECT_GT(at_once, 0);
}

TEST(RecordReplay, ARecordOfAnotherGameDivergesAtItsEnd) {
  const Game g = PlayRecorded({.name = "talk", .input = kTalk + "END\n", .status = 0});
  Record r = Decoded(g.packed);
  r.outcome.memory = 1;
  const Replayed rp = Replay(r);
  EXPECT_FALSE(rp.matched);
  EXPECT_EQ(rp.at, r.outcome.readings);
  EXPECT_EQ(rp.why, "\"memory\" differs at the end");
  EXPECT_EQ(rp.game.out, g.out);
}

}  // namespace
}  // namespace morv
