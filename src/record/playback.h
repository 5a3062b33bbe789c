// Playing a record back at the same seams it was taken at: the clock gives the
// recorded readings, the console the recorded keys (and raises what was
// raised, after as many console operations), the file layer the recorded
// failures and contents, on word files held in memory. Whatever the game does
// that the record does not foresee is a divergence, told by the reading at
// which the replay found it (the first reading after an accepted line carries
// a check of the output so far).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/clock.h"
#include "record/record.h"
#include "words/memdir.h"
#include "words/files.h"

namespace morv {

// How fast a replay goes: 0 at once (no waiting), else that many times the recorded pace.
struct ReplayPace {
  unsigned speed = 1;
};

class Playback {
 public:
  Playback(const Record& record, ReplayPace pace);

  // The clock's side: a reading, and the game's own doing that forecasts the next.
  std::uint32_t TakeReading();
  void Paused(unsigned ms);
  void Waited() { forecast_.waited = true; }
  // The console's side: a run of printable keys (empty when the next one is
  // not), and the next key; throws EndOfInput where the record's input ended
  // or once the replay has diverged.
  std::string_view TakeRun(std::size_t max);
  Key TakeKey();
  void Output(std::string_view bytes) {
    output_.Add(bytes);
  }
  // A line was accepted after `ops` console operations: the next reading
  // carries a check of the output.
  void LineTaken(std::uint64_t ops) {
    line_ = true;
    line_ops_ = ops;
    ++forecast_.lines;
  }
  // What is to be raised now: at the start of console operation `ops`
  // (counted from 1), or in a wait after `ops` operations.
  const Raised* RaisedAt(std::uint64_t ops, Raised::Where where);
  void Spent(const Raised* r);

  // Where the replay waits, to keep to the recorded pace (the console's backend).
  void WaitWith(Waiter& waiter) { waiter_ = &waiter; }
  // The moment up to which the replay is due to have played; min() at once.
  // A replay late by more than a second (it was stopped, say) goes on at the
  // recorded pace from where it is, not at once until it has caught up.
  SteadyTime Due();
  void WaitDue();

  void Diverge(std::string why);
  [[nodiscard]] bool diverged() const { return diverged_at_.has_value(); }
  [[nodiscard]] std::uint64_t diverged_at() const { return diverged_at_.value_or(0); }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] std::uint64_t readings() const { return readings_; }
  [[nodiscard]] bool paced() const { return pace_.speed != 0; }
  // The game's time since the replay began, at the recorded pace (also at once).
  [[nodiscard]] double game_seconds() const { return static_cast<double>(game_ms_) / 1000.0; }

  // After the game: compares its end with the record's. True when it matched.
  bool Finish(int status, const std::map<std::string, std::string>& files);

  [[nodiscard]] const Record& record() const { return record_; }

 private:
  bool PeekKey(KeyItem& item);
  // Keeps the recorded pace up to the keys of a line: they were all typed by
  // the reading that follows it.
  void KeysDue();

  const Record& record_;
  ReplayPace pace_;
  std::size_t keys_pos_ = 0;
  std::size_t line_pos_ = 0;  // in the readings after a line
  std::size_t game_pos_ = 0;  // in the other readings
  std::uint64_t readings_ = 0;
  std::uint64_t keys_ = 0;
  std::uint32_t now_ = 0;  // hundredths
  Checksum output_;
  bool line_ = false;  // a line was accepted since the last reading
  std::uint64_t line_ops_ = 0;
  ReadingForecast forecast_;
  std::optional<std::uint64_t> diverged_at_;
  std::string why_;
  std::size_t raised_next_ = 0;
  // The recorded pace: the game's time (ms since the replay began) and where
  // the readings put it.
  std::uint64_t game_ms_ = 0;
  std::uint64_t reading_ms_ = 0;       // the recorded time of the last reading, from the first
  std::optional<std::uint64_t> offset_;  // game time at the first reading
  SteadyTime began_;
  Waiter* waiter_ = nullptr;
};

class ReplayClock final : public Clock {
 public:
  explicit ReplayClock(Playback& p) : p_(p) {}
  std::uint32_t NowMs() override { return p_.TakeReading() * 10U; }
  void Pause(unsigned ms, Waiter& waiter) override;
  void LineTaken() override {}
  // A replay at the recorded pace waits as the game did; one at once does not.
  [[nodiscard]] bool Sleeps() const override { return p_.paced(); }
  void WaitNextHundredth(std::uint32_t reading, Waiter& waiter) override;

 private:
  Playback& p_;
};

// Shows the game on `inner` and gives it the recorded keys; no key typed
// reaches the game. Counts the console operations as RecordingBackend does.
class ReplayBackend final : public Backend {
 public:
  ReplayBackend(Backend& inner, Playback& p) : inner_(inner), p_(p), sink_(*this, inner.Output()) {
    p_.WaitWith(*this);
  }

  OutputSink* Output() override { return &sink_; }
  void Show() override;
  Key NextKey() override;
  std::string_view TakePrintableRun(std::size_t max) override;
  void WaitUntil(SteadyTime deadline) override;
  void Start() override;
  void Stop() override;

 private:
  class Sink final : public OutputSink {
   public:
    Sink(ReplayBackend& b, OutputSink* inner) : b_(b), inner_(inner) {}
    void Text(std::string_view bytes) override;
    void LineEnd() override;
    void LineEdited(const LineEdit& edit) override;
    void LineAccepted(std::string_view line) override;
    void InterruptMark() override;
    void Cleared() override;
    void TextColourSet(int colour) override;
    void TextBackgroundSet(int colour) override;
    void CursorMoved(int col, int row) override;
    void Show() override;
    void Pass() override;
    void Finish() override {
      if (inner_ != nullptr) inner_->Finish();
    }

   private:
    // One operation: raised what the record raised there, else `f` on the inner sink.
    template <class F>
    void Op(F&& f);
    ReplayBackend& b_;
    OutputSink* inner_;
  };

  // Begins operation number ops_+1: raises what the record raised there.
  void Begin();
  void After();
  Backend& inner_;
  Playback& p_;
  Sink sink_;
  std::uint64_t ops_ = 0;
  bool raised_between_ = false;
};

// The word files of a replay: the record's, in memory; nothing reaches a disk.
class ReplayFileSystem final : public FileSystem {
 public:
  explicit ReplayFileSystem(Playback& p);

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override;
  int Write(int fd, const char* buf, std::size_t len) override;
  int Flush(int fd) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
  int Unlink(const std::string& path) override;
  int List(std::vector<std::string>& names) override;
  int TakePermissions(const std::string& like, int fd) override;
  int Stat(const std::string& path, FileStamp& stamp) override;
  std::int64_t Now() override;

  [[nodiscard]] const std::map<std::string, std::string>& files() const { return memory_.files; }

 private:
  // The recorded outcome of call number call_ (then counted), if it failed.
  const FileEvent* Next(FileCall what);
  int Outcome(FileCall what, int done);

  Playback& p_;
  MemoryDirectory memory_;
  // The next answer recorded; nothing (and a divergence) past the last one or
  // where it is of another kind than `want`.
  bool Answer(FileAnswer& a, bool want_now);

  std::uint64_t call_ = 0;
  std::size_t next_ = 0;
  std::size_t answer_pos_ = 0;
  std::map<std::string, std::pair<int, FileStamp>> stamps_;
  std::int64_t now_ = 0;
};

// The record's starting word files, by name.
std::map<std::string, std::string> StartingFiles(const Record& r);

}  // namespace morv
