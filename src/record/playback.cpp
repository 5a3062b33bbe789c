/*
 * Replays a recorded game by feeding it the recorded clock readings, keys, signals and file
 * results, and by checking that it behaves as it did then. Playback owns the state the three seams
 * share: the cursors into the record, the output checksum, the game's time and the first
 * divergence. ReplayClock, ReplayBackend and ReplayFileSystem turn the game's calls into steps of
 * those cursors, matching signals by console operations and file events by file calls, so the
 * counts must grow as they did in the recording. After the game ends, Finish compares what is left
 * over and the final checksums.
 */
#include "record/playback.h"

#include <fcntl.h>

#include <algorithm>
#include <csignal>

#include "console/errors.h"
#include "console/signals.h"
#include "words/catalog.h"
#include "words/defaults.h"

namespace morv {

std::map<std::string, std::string> StartingFiles(const Record& r) {
  std::map<std::string, std::string> files;
  if (r.defaults) {
    for (const DefaultWordFile& f : DefaultWordFiles()) files.emplace(std::string(f.name), f.Text());
  } else {
    for (const StartFile& f : r.files) files.emplace(f.name, f.bytes);
  }
  return files;
}

Playback::Playback(const Record& record, ReplayPace pace)
    : record_(record), pace_(pace), began_(std::chrono::steady_clock::now()) {}

// The first divergence wins, since later ones mostly follow from it. It is placed at the number of
// readings taken so far.
void Playback::Diverge(std::string why) {
  if (diverged_at_) return;
  diverged_at_ = readings_;
  why_ = std::move(why);
}

// Reads with a copy of the cursor, so the item stays next until TakeRun or TakeKey takes it. False
// at the end of the keys.
bool Playback::PeekKey(KeyItem& item) {
  std::size_t pos = keys_pos_;
  std::string why;
  return keys_pos_ < record_.keys.size() && NextKeyItem(record_.keys, pos, item, why);
}

// Peeks at the next reading after a line without taking it, and waits until its moment before the
// keys are handed out. Before the first reading there is no offset_ to place it by, so nothing
// waits.
void Playback::KeysDue() {
  if (pace_.speed == 0 || !offset_) return;
  std::size_t pos = line_pos_;
  ReadingItem next;
  std::string why;
  if (!NextReading(record_.line_readings, true, pos, next, why)) return;
  ReadingForecast f = forecast_;
  // The line being typed is not accepted yet, so LineTaken has not counted it, but the reading
  // looked ahead to comes after it.
  f.lines = std::max<std::uint32_t>(f.lines, 1U);
  // The forecast here is the one before the line; the reading's own may be a
  // little later (a wait for the next hundredth), so a reading recorded as
  // below it is due now, not a day on as the wrap round midnight would say.
  const std::int64_t ahead = std::int64_t{f.Delta(record_.clock)} + next.off;
  // With a forecast of 5 hundredths and a reading recorded 30 off it, ahead is 35 and the keys are
  // due 350 ms after the last reading.
  const std::uint64_t hundredths = ahead <= 0 ? 0U : static_cast<std::uint64_t>(ahead) % kDayHundredths;
  game_ms_ = std::max(game_ms_, *offset_ + reading_ms_ + hundredths * 10U);
  WaitDue();
}

// Game time is divided by the speed: 3000 ms of game at speed 2 is due 1500 ms after began_.
SteadyTime Playback::Due() {
  if (pace_.speed == 0) return SteadyTime::min();
  const SteadyTime due = began_ + std::chrono::milliseconds(game_ms_ / pace_.speed);
  const SteadyTime now = std::chrono::steady_clock::now();
  if (now - due > std::chrono::seconds(1)) {
    // Moving began_ by the lateness shifts all later moments alike: 4 s late now means that what
    // follows is due 4 s later too.
    began_ += now - due;
    return now;
  }
  return due;
}

void Playback::WaitDue() {
  if (pace_.speed != 0 && waiter_ != nullptr) waiter_->WaitUntil(Due());
}

// The pause counts at once for the pace and again in the forecast, from which the next reading's
// delta is worked out. TakeReading takes the larger of the two times, so the pause is not added
// twice.
void Playback::Paused(unsigned ms) {
  game_ms_ += ms;
  forecast_.paused_ms += ms;
}

// Whether a line was accepted since the last reading decides which stream the reading comes from.
// The flag is cleared here, so one line leads to one checked reading.
std::uint32_t Playback::TakeReading() {
  const bool after_line = line_;
  line_ = false;
  const std::string& stream = after_line ? record_.line_readings : record_.game_readings;
  std::size_t& pos = after_line ? line_pos_ : game_pos_;
  ReadingItem item;
  std::string why;
  if (diverged() || !NextReading(stream, after_line, pos, item, why)) {
    Diverge(readings_ >= record_.outcome.readings ? "the game read its clock more often than the record did"
                                                  : "the game read its clock otherwise than the record did");
    // Off the record the clock still moves on, so that the game's pacing of
    // its cycles does not wait for ever, until it asks for a key and ends.
    now_ = (now_ + 1U) % kDayHundredths;
    return now_;
  }
  ++readings_;
  // The check covers the counts of readings (this one included), keys and operations as well as
  // the output. On a mismatch the recorded delta is still applied below, and the next call finds
  // the replay diverged.
  if (after_line && item.check != output_.Check(readings_, keys_, line_ops_)) {
    Diverge("the game went otherwise than the record by this reading");
  }
  // The record holds how far the reading was off the forecast: a forecast of 20 hundredths and an
  // off of 3 give a delta of 23.
  const std::uint32_t delta = ReadingDelta(item.off, forecast_.Delta(record_.clock));
  // A forecast gathers what the game did between two readings, so it starts afresh here.
  forecast_ = {};
  now_ = (now_ + delta) % kDayHundredths;
  // The first delta counts from zero and gives the time of day the game began at, not time that
  // passed, so it stays out of the pace.
  if (readings_ > 1) reading_ms_ += std::uint64_t{delta} * 10U;
  // Pauses made before the first reading are already in game_ms_; later readings are placed after
  // them.
  if (!offset_) offset_ = game_ms_;
  game_ms_ = std::max(game_ms_, *offset_ + reading_ms_);
  WaitDue();
  return now_;
}

// An empty result is no divergence when the next item is a single key: the game then asks for it
// through TakeKey.
std::string_view Playback::TakeRun(std::size_t max) {
  KeyItem item;
  if (diverged() || !PeekKey(item) || item.kind != KeyItem::Kind::Run) return {};
  // A run is handed out whole or not at all: 12 keys with room for 10 is a divergence, and the run
  // stays untaken.
  if (item.run.size() > max) {
    Diverge("the game's line had no room for the keys typed");
    return {};
  }
  // The wait comes before the run is taken, so an interrupt raised in it leaves the cursor and
  // keys_ as they were.
  KeysDue();
  std::string why;
  NextKeyItem(record_.keys, keys_pos_, item, why);
  // A whole run counts as one, not one for each character; the check of the next line's reading
  // depends on this count.
  ++keys_;
  return item.run;
}

// A divergence ends the game here, by EndOfInput. The recorded end of input is taken and counted
// before it is thrown, so Finish does not find it left over.
Key Playback::TakeKey() {
  KeyItem item;
  if (diverged()) throw EndOfInput{};
  if (!PeekKey(item)) {
    Diverge("the game wanted more keys than the record holds");
    throw EndOfInput{};
  }
  if (item.kind == KeyItem::Kind::Run) {
    Diverge("the game took typed keys otherwise than the record did");
    throw EndOfInput{};
  }
  KeysDue();
  std::string why;
  NextKeyItem(record_.keys, keys_pos_, item, why);
  ++keys_;
  if (item.kind == KeyItem::Kind::EndOfInput) throw EndOfInput{};
  return item.key;
}

// Looks at the next entry alone. One whose place the game has passed stays next and holds back
// those behind it, and Finish then reports it.
const Raised* Playback::RaisedAt(std::uint64_t ops, Raised::Where where) {
  if (raised_next_ >= record_.raised.size()) return nullptr;
  const Raised& r = record_.raised[raised_next_];
  return r.ops == ops && r.where == where ? &r : nullptr;
}

void Playback::Spent(const Raised* /*r*/) { ++raised_next_; }

// Later checks still run after a mismatch, but Diverge keeps the first, so their order decides
// which reason is told.
bool Playback::Finish(int status, const std::map<std::string, std::string>& files) {
  const Outcome& o = record_.outcome;
  KeyItem item;
  // A missing file gives no checksum, so a file that exists on one side alone differs as well as
  // one with other contents.
  auto sum = [&](WordFileId id) -> std::optional<std::uint64_t> {
    const auto f = files.find(std::string(WordFileOf(id).name));
    if (f == files.end()) return std::nullopt;
    return Checksum::Of(f->second);
  };
  if (PeekKey(item) || readings_ < o.readings) Diverge("the game ended before the record did");
  if (raised_next_ < record_.raised.size()) Diverge("the game ended before the record's interrupt");
  if (output_.value() != o.output) Diverge("the game's output differs at its end");
  if (sum(kMemoryFile) != o.memory) Diverge("\"memory\" differs at the end");
  if (sum(kDumpFile) != o.dump) Diverge("the dump differs at the end");
  if (status != o.status) Diverge("the game ended with status " + std::to_string(status) + ", not " +
                                  std::to_string(o.status));
  return !diverged();
}

// ---- the clock ----

void ReplayClock::Pause(unsigned ms, Waiter& waiter) {
  // The pause must be added first, as Due works from the game time. WaitUntil is called even at
  // speed 0, which lets an interrupt recorded in a wait still be raised.
  p_.Paused(ms);
  waiter.WaitUntil(p_.Due());
}

void ReplayClock::WaitNextHundredth(std::uint32_t /*reading*/, Waiter& waiter) {
  p_.Waited();
  waiter.WaitUntil(p_.Due());
}

// ---- the console ----

namespace {

[[noreturn]] void Throw(const Raised& r) {
  switch (r.what) {
    case Raised::What::Interrupt: throw Interrupted{};
    case Raised::What::Terminate: throw Terminated{r.number};
    case Raised::What::Failure: break;
  }
  throw IoError{r.number, r.location};
}

}  // namespace

// The operation is counted before anything is raised, but the entry is looked up by the operations
// completed before it: the sixth operation looks for an entry with ops 5.
void ReplayBackend::Begin() {
  ++ops_;
  if (const Raised* r = p_.RaisedAt(ops_ - 1, Raised::Where::InOp)) {
    // Spent comes before Throw, which does not return; otherwise the same entry would be found
    // again.
    p_.Spent(r);
    Throw(*r);
  }
}

void ReplayBackend::After() {
  if (const Raised* r = p_.RaisedAt(ops_, Raised::Where::Between)) {
    p_.Spent(r);
    // The game notices it by itself, where it looks for signals, as it did.
    raised_between_ = true;
    NoteSignal(r->what == Raised::What::Interrupt ? SIGINT : r->number);
  }
}

// Without an inner sink the operation is still counted and can still raise, so the counts do not
// depend on where the game is shown.
template <class F>
void ReplayBackend::Sink::Op(F&& f) {
  b_.Begin();
  if (inner_ != nullptr) f(*inner_);
  b_.After();
}

// The bytes enter the checksum after the operation, so text cut off by a raised interrupt is not
// counted as output.
void ReplayBackend::Sink::Text(std::string_view bytes) {
  Op([&](OutputSink& s) { s.Text(bytes); });
  b_.p_.Output(bytes);
}

void ReplayBackend::Sink::LineEnd() {
  Op([](OutputSink& s) { s.LineEnd(); });
  b_.p_.Output("\n");
}

// Edits count as operations but add nothing to the checksum; the finished line does so in
// LineAccepted.
void ReplayBackend::Sink::LineEdited(const LineEdit& edit) {
  Op([&](OutputSink& s) { s.LineEdited(edit); });
}

void ReplayBackend::Sink::LineAccepted(std::string_view line) {
  Op([&](OutputSink& s) { s.LineAccepted(line); });
  b_.p_.Output(line);
  b_.p_.Output("\n");
  // Told last, so that ops_ includes this operation when the next reading is checked.
  b_.p_.LineTaken(b_.ops_);
}

void ReplayBackend::Sink::InterruptMark() {
  Op([](OutputSink& s) { s.InterruptMark(); });
  b_.p_.Output("^C\n");
}

void ReplayBackend::Sink::Cleared() {
  Op([](OutputSink& s) { s.Cleared(); });
}

void ReplayBackend::Sink::TextColourSet(int colour) {
  Op([colour](OutputSink& s) { s.TextColourSet(colour); });
}

void ReplayBackend::Sink::TextBackgroundSet(int colour) {
  Op([colour](OutputSink& s) { s.TextBackgroundSet(colour); });
}

void ReplayBackend::Sink::CursorMoved(int col, int row) {
  Op([col, row](OutputSink& s) { s.CursorMoved(col, row); });
}

void ReplayBackend::Sink::Show() {
  Op([](OutputSink& s) { s.Show(); });
}

void ReplayBackend::Sink::Pass() {
  Op([](OutputSink& s) { s.Pass(); });
}

void ReplayBackend::Show() {
  Begin();
  inner_.Show();
  After();
}

Key ReplayBackend::NextKey() {
  Begin();
  const Key key = p_.TakeKey();
  After();
  return key;
}

// An empty run counts as an operation too.
std::string_view ReplayBackend::TakePrintableRun(std::size_t max) {
  Begin();
  const std::string_view run = p_.TakeRun(max);
  After();
  return run;
}

// A wait is not an operation: its entries are matched by the operations completed before it.
void ReplayBackend::WaitUntil(SteadyTime deadline) {
  if (const Raised* r = p_.RaisedAt(ops_, Raised::Where::InWait)) {
    p_.Spent(r);
    Throw(*r);
  }
  // A signal the replay raised is the game's to find, not this wait's.
  if (raised_between_) return;
  // What was typed is looked at even where the replay is behind its pace (it
  // was stopped, say) and the deadline has passed: Ctrl-C typed on the
  // terminal console stops a replay whenever it comes.
  if (deadline != SteadyTime::min()) inner_.WaitUntil(SteadyTime::min());
  inner_.WaitUntil(deadline);
}

void ReplayBackend::Start() {
  Begin();
  inner_.Start();
  After();
}

void ReplayBackend::Stop() { inner_.Stop(); }

// ---- the file layer ----

ReplayFileSystem::ReplayFileSystem(Playback& p) : p_(p), memory_(StartingFiles(p.record())) {}

const FileEvent* ReplayFileSystem::Next(FileCall what) {
  const auto& events = p_.record().file_events;
  const std::uint64_t call = call_++;
  // An event for call 4 while the count is at 5 can no longer be met. Skipping to the end leaves
  // the later calls to the files in memory.
  if (next_ < events.size() && events[next_].call < call) {
    p_.Diverge("the game missed a file event of the record");
    next_ = events.size();
  }
  if (next_ >= events.size() || events[next_].call != call) return nullptr;
  const FileEvent& e = events[next_++];
  if (e.what != what) {
    p_.Diverge("the game's files were used otherwise than the record's");
    return nullptr;
  }
  return &e;
}

int ReplayFileSystem::Outcome(FileCall /*what*/, int done) {
  if (done != 0) p_.Diverge("a file call failed in the replay that did not in the game");
  return done;
}

int ReplayFileSystem::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  const FileEvent* e = Next(FileCall::Open);
  if (e != nullptr && e->kind == FileEvent::Kind::Failed) {
    fd = -1;
    return e->error;
  }
  if (e != nullptr) {
    if (e->name != path) p_.Diverge("the game opened another file than the record's");
    // The recorded contents go in before the open, so the game reads what it read then, whatever
    // the file held in the replay so far.
    memory_.files[e->name] = e->bytes;
  }
  return Outcome(FileCall::Open, memory_.Open(path, flags, mode, fd));
}

int ReplayFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  const auto& events = p_.record().file_events;
  // Successful reads are not counted as calls. Next counts, so it is called here after the event
  // is known to be a failed read at this very call.
  if (next_ < events.size() && events[next_].call == call_ && events[next_].kind == FileEvent::Kind::Failed &&
      events[next_].what == FileCall::Read) {
    got = 0;
    return Next(FileCall::Read)->error;
  }
  const int err = memory_.Read(fd, buf, max, got);
  if (err != 0) {
    // A failed read is a counted call, and Next was not there to count it.
    ++call_;
    return Outcome(FileCall::Read, err);
  }
  return 0;
}

int ReplayFileSystem::Write(int fd, const char* buf, std::size_t len) {
  // Events with contents belong to Open, so one returned here is a failure: its error is given
  // back and the file in memory stays unwritten.
  if (const FileEvent* e = Next(FileCall::Write)) return e->error;
  return Outcome(FileCall::Write, memory_.Write(fd, buf, len));
}

int ReplayFileSystem::Flush(int fd) {
  if (const FileEvent* e = Next(FileCall::Flush)) return e->error;
  return Outcome(FileCall::Flush, memory_.Flush(fd));
}

int ReplayFileSystem::Sync(int fd) {
  if (const FileEvent* e = Next(FileCall::Sync)) return e->error;
  return Outcome(FileCall::Sync, memory_.Sync(fd));
}

int ReplayFileSystem::Rename(const std::string& from, const std::string& to) {
  if (const FileEvent* e = Next(FileCall::Rename)) return e->error;
  return Outcome(FileCall::Rename, memory_.Rename(from, to));
}

int ReplayFileSystem::Close(int fd) {
  if (const FileEvent* e = Next(FileCall::Close)) {
    memory_.Close(fd);  // the descriptor went in the game too
    return e->error;
  }
  return Outcome(FileCall::Close, memory_.Close(fd));
}

int ReplayFileSystem::Unlink(const std::string& path) {
  if (const FileEvent* e = Next(FileCall::Unlink)) return e->error;
  return Outcome(FileCall::Unlink, memory_.Unlink(path));
}

int ReplayFileSystem::List(std::vector<std::string>& names) {
  if (const FileEvent* e = Next(FileCall::List)) return e->error;
  return Outcome(FileCall::List, memory_.List(names));
}

// Stat and Now draw on one stream in the order the game asks, so an answer of the other's kind
// means that the order has changed.
bool ReplayFileSystem::Answer(FileAnswer& a, bool want_now) {
  const std::string& answers = p_.record().answers;
  std::string why;
  if (answer_pos_ >= answers.size() || !NextAnswer(answers, answer_pos_, a, why)) {
    p_.Diverge("the game asked its files more than the record says");
    return false;
  }
  if ((a.kind == FileAnswer::Kind::Now) != want_now) {
    p_.Diverge("the game asked its files otherwise than the record says");
    return false;
  }
  return true;
}

int ReplayFileSystem::Stat(const std::string& path, FileStamp& stamp) {
  FileAnswer a;
  if (!Answer(a, false)) return memory_.Stat(path, stamp);
  std::pair<int, FileStamp> now{0, {}};
  switch (a.kind) {
    case FileAnswer::Kind::Same: {
      // Same repeats the last answer for this path, a failure included: error 2 followed by Same
      // gives error 2 again.
      const auto last = stamps_.find(path);
      if (last == stamps_.end()) {
        p_.Diverge("the game asked for a stamp the record never gave");
        return memory_.Stat(path, stamp);
      }
      now = last->second;
      break;
    }
    case FileAnswer::Kind::Failed: now = {a.error, {}}; break;
    case FileAnswer::Kind::Stamp: now = {0, a.stamp}; break;
    case FileAnswer::Kind::Now: break;
  }
  stamps_[path] = now;
  if (now.first == 0) stamp = now.second;
  return now.first;
}

std::int64_t ReplayFileSystem::Now() {
  FileAnswer a;
  if (!Answer(a, true)) return memory_.Now();
  // The steps add up from zero, so the first one holds the whole time. The sum is unsigned because
  // signed overflow would be undefined.
  now_ = static_cast<std::int64_t>(static_cast<std::uint64_t>(now_) + static_cast<std::uint64_t>(a.now_step));
  return now_;
}

int ReplayFileSystem::TakePermissions(const std::string& like, int fd) {
  if (const FileEvent* e = Next(FileCall::TakePermissions)) return e->error;
  return Outcome(FileCall::TakePermissions, memory_.TakePermissions(like, fd));
}

}  // namespace morv
