/*
 * Sits between the game and its real console and file system, passing each call on and noting in a
 * Record what a replay could not work out for itself. Console calls are counted as operations, and
 * keys, readings and raised conditions are tied to those counts. File calls keep, by name, the
 * contents the game last saw, so a file's bytes are stored only where they differ from that.
 * StartFrom seeds these contents, the wrappers feed the recorder during play, and Finish adds the
 * last events, sorts them and takes the checksums. Once the size estimate passes its limit, no
 * record is handed out.
 */
#include "record/recording.h"

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <utility>

#include "console/errors.h"
#include "console/signals.h"
#include "words/catalog.h"
#include "words/defaults.h"

namespace morv {

Recorder::Recorder(ClockKind clock) {
  r_.game_version = std::string(GameVersion());
  r_.build = BuildDescription();
  r_.clock = clock;
}

// The size is a running estimate, never lowered here, and the flag is never cleared here. Play
// goes on, and Finish then gives a reason instead of a record.
void Recorder::Grew(std::size_t bytes) {
  size_ += bytes;
  // Room is left for the trailer and the counts.
  if (size_ > kRecordLimit - 4096) too_large_ = true;
}

// Notes the word files the game starts with. If each can be read and equals its default text, the
// stored copies are dropped and the defaults flag alone stands for them.
void Recorder::StartFrom(FileSystem& fs) {
  bool defaults = true;
  for (const DefaultWordFile& f : DefaultWordFiles()) {
    const std::string name(f.name);
    int fd = -1;
    if (fs.Open(name, O_RDONLY, 0, fd) != 0) {
      // A file that cannot be opened is itself a departure from the defaults; leaving it out of
      // the list is what records its absence.
      defaults = false;
      continue;
    }
    std::string bytes;
    char buf[65536];
    std::size_t got = 0;
    bool whole = true;
    for (;;) {
      if (fs.Read(fd, buf, sizeof buf, got) != 0) {
        whole = false;
        break;
      }
      if (got == 0) break;
      bytes.append(buf, got);
      if (bytes.size() > kRecordLimit) {
        too_large_ = true;
        whole = false;
        break;
      }
    }
    fs.Close(fd);
    if (!whole) {
      // The game will find out for itself; its reads tell the record.
      defaults = false;
      continue;
    }
    Grew(bytes.size() + name.size() + 8);
    if (bytes != f.Text()) defaults = false;
    // Kept even when the stored copies are dropped below, because Settle compares later reads with
    // it.
    known_[name] = bytes;
    r_.files.push_back({name, std::move(bytes)});
  }
  r_.defaults = defaults;
  if (defaults) r_.files.clear();
}

void Recorder::Reading(std::uint32_t ms) {
  // The clock is kept as hundredths within one day, so 86400050 ms becomes 8640005 and then 5.
  const std::uint32_t h = (ms / 10U) % kDayHundredths;
  // Counted before the check byte is made, so the check includes this reading.
  ++readings_;
  ReadingItem item;
  item.after_line = line_;
  if (line_) item.check = output_.Check(readings_, keys_, line_ops_);
  // Adding a day before subtracting keeps the unsigned difference from going below zero at
  // midnight: from 8639990 to 5 is 15 hundredths.
  item.off = ReadingOff((h + kDayHundredths - last_) % kDayHundredths, forecast_.Delta(r_.clock));
  last_ = h;
  line_ = false;
  // The forecast covers only what happened since the previous reading, so it starts afresh here.
  forecast_ = {};
  // PutReading appends to one of the two strings depending on after_line, so the growth is
  // measured over both.
  const std::size_t before = r_.line_readings.size() + r_.game_readings.size();
  PutReading(r_, item);
  Grew(r_.line_readings.size() + r_.game_readings.size() - before);
}

void Recorder::KeyTaken(const Key& key) {
  KeyItem item;
  item.key = key;
  PutKeyItem(r_.keys, item);
  ++keys_;
  // Two bytes leave room for the key and for a run end that may have to go before it.
  Grew(2);
  if (key.kind == Key::Kind::Interrupt) ended_ = true;
}

void Recorder::RunTaken(std::string_view run) {
  // A run longer than a record's run is several runs to the console too: the
  // backend never hands over more than a line holds.
  KeyItem item;
  item.kind = KeyItem::Kind::Run;
  item.run = run.substr(0, kRunLimit);
  PutKeyItem(r_.keys, item);
  // A whole run counts as one key item, whatever its length. The check byte of a reading depends
  // on this count.
  ++keys_;
  Grew(item.run.size() + 1);
}

void Recorder::EndOfInputTaken() {
  KeyItem item;
  item.kind = KeyItem::Kind::EndOfInput;
  PutKeyItem(r_.keys, item);
  ++keys_;
  ended_ = true;
}

// Only the first eight are kept; later ones are dropped.
void Recorder::Raise(const Raised& r) {
  if (r_.raised.size() < 8) r_.raised.push_back(r);
}

void Recorder::FileFailed(std::uint64_t call, FileCall what, int error) {
  FileEvent e;
  e.kind = FileEvent::Kind::Failed;
  e.call = call;
  e.what = what;
  e.error = std::clamp(error, 1, 4095);
  r_.file_events.push_back(std::move(e));
  Grew(8);
}

void Recorder::FileContent(std::uint64_t call, const std::string& name, std::string bytes) {
  // The size is counted before the bytes are stored, so contents that would pass the limit are
  // never added.
  Grew(bytes.size() + name.size() + 8);
  if (too_large_) return;
  FileEvent e;
  e.kind = FileEvent::Kind::Content;
  e.call = call;
  e.name = name;
  e.bytes = std::move(bytes);
  r_.file_events.push_back(std::move(e));
}

void Recorder::Answered(const FileAnswer& a) {
  const std::size_t before = r_.answers.size();
  PutAnswer(r_.answers, a);
  Grew(r_.answers.size() - before);
}

std::optional<Record> Recorder::Finish(int status, std::string& why) {
  if (too_large_) {
    why = "the game is larger than a record may be (" + std::to_string(kRecordLimit >> 20U) + " MiB)";
    return std::nullopt;
  }
  // An interrupt or a signal that the game noticed by itself, between two
  // console operations: the operation after it is the one that tells.
  const bool interrupt_seen = ended_ || std::any_of(r_.raised.begin(), r_.raised.end(), [](const Raised& e) {
                                return e.what != Raised::What::Failure;
                              });
  // Without an interrupt or signal already noted, the exit status tells how the game ended: 255
  // with a noted mark is an interrupt. A status from 129 to 192 is a signal only if that same
  // signal is still pending, so 143 needs signal 15.
  if (!interrupt_seen && status == 255 && mark_ops_) {
    r_.raised.push_back({*mark_ops_, Raised::Where::Between, Raised::What::Interrupt, 0, {}});
  } else if (!interrupt_seen && status > 128 && status <= 192 && stop_ops_ && PendingSignal() == status - 128) {
    r_.raised.push_back({*stop_ops_, Raised::Where::Between, Raised::What::Terminate, status - 128, {}});
  }
  // Content events were noted when their file was closed: in the order of the calls that opened them.
  std::stable_sort(r_.file_events.begin(), r_.file_events.end(),
                   [](const FileEvent& a, const FileEvent& b) { return a.call < b.call; });
  // The entry added above may carry a lower count than those before it. The sort is stable, so
  // entries with equal counts stay in the order they were raised.
  std::stable_sort(r_.raised.begin(), r_.raised.end(), [](const Raised& a, const Raised& b) { return a.ops < b.ops; });
  r_.outcome.status = status & 255;
  r_.outcome.readings = readings_;
  r_.outcome.output = output_.value();
  // The checksum is of the contents last known under that name, not of a fresh read from disk. No
  // entry means the game left no such file as far as the recorder saw.
  auto sum = [&](WordFileId id) -> std::optional<std::uint64_t> {
    const auto f = known_.find(std::string(WordFileOf(id).name));
    if (f == known_.end()) return std::nullopt;
    return Checksum::Of(f->second);
  };
  r_.outcome.memory = sum(kMemoryFile);
  r_.outcome.dump = sum(kDumpFile);
  return r_;
}

// ---- the console ----

void RecordingBackend::Note(Raised::Where where, Raised::What what, int number, std::string location) {
  raised_ = true;
  // Op has already counted the operation that raised this, so one is taken off: a failure inside
  // the fifth operation is noted with 4. Waits are not counted and keep the number as it is.
  rec_.Raise({ops_ - (where == Raised::Where::InOp ? 1U : 0U), where, what, number, std::move(location)});
}

// Notes the three kinds of exception and throws them on unchanged, so the game meets them as it
// would without a recorder.
template <class F>
auto RecordingBackend::Noting(Raised::Where where, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const Interrupted&) {
    Note(where, Raised::What::Interrupt, 0, {});
    throw;
  } catch (const Terminated& t) {
    Note(where, Raised::What::Terminate, t.signal_number, {});
    throw;
  } catch (const IoError& e) {
    Note(where, Raised::What::Failure, e.error_number, e.location);
    throw;
  }
}

template <class F>
auto RecordingBackend::Op(F&& f) -> decltype(f()) {
  // Counted before the call, so an operation that throws still has its number.
  ++ops_;
  return Noting(Raised::Where::InOp, std::forward<F>(f));
}

// The text enters the output checksum only after the inner sink returned; one that throws leaves
// it out. The operation is counted even without an inner sink, so the numbering does not depend on
// there being one.
void RecordingBackend::Sink::Text(std::string_view bytes) {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->Text(bytes);
  });
  b_.rec_.Output(bytes);
}

void RecordingBackend::Sink::LineEnd() {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->LineEnd();
  });
  b_.rec_.Output("\n");
}

// Edits count as operations but stay out of the output checksum; the line enters it once, when
// accepted.
void RecordingBackend::Sink::LineEdited(const LineEdit& edit) {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->LineEdited(edit);
  });
}

void RecordingBackend::Sink::LineAccepted(std::string_view line) {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->LineAccepted(line);
  });
  b_.rec_.Output(line);
  b_.rec_.Output("\n");
  // Comes after the line's own operation and output, so the count passed on includes this
  // operation.
  b_.rec_.LineTaken(b_.ops_);
}

void RecordingBackend::Sink::InterruptMark() {
  // Must come before Op, so that the count noted is that of the operations before the mark.
  b_.rec_.NoteOps(b_.ops_, !b_.raised_);
  b_.Op([&] {
    if (inner_ != nullptr) inner_->InterruptMark();
  });
  b_.rec_.Output("^C\n");
}

// From here to Pass the calls write no text, so they are counted but add nothing to the checksum.
void RecordingBackend::Sink::Cleared() {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->Cleared();
  });
}

void RecordingBackend::Sink::TextColourSet(int colour) {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->TextColourSet(colour);
  });
}

void RecordingBackend::Sink::TextBackgroundSet(int colour) {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->TextBackgroundSet(colour);
  });
}

void RecordingBackend::Sink::CursorMoved(int col, int row) {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->CursorMoved(col, row);
  });
}

void RecordingBackend::Sink::Show() {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->Show();
  });
}

void RecordingBackend::Sink::Pass() {
  b_.Op([&] {
    if (inner_ != nullptr) inner_->Pass();
  });
}

void RecordingBackend::Show() {
  Op([&] { inner_.Show(); });
}

// The key is recorded only once the backend has delivered it. The end of input is recorded as an
// item among the keys, not as something raised.
Key RecordingBackend::NextKey() {
  try {
    const Key key = Op([&] { return inner_.NextKey(); });
    rec_.KeyTaken(key);
    return key;
  } catch (const EndOfInput&) {
    rec_.EndOfInputTaken();
    throw;
  }
}

std::string_view RecordingBackend::TakePrintableRun(std::size_t max) {
  const std::string_view run = Op([&] { return inner_.TakePrintableRun(max); });
  // One console operation may give several items: 300 keys are recorded as runs of 126, 126 and
  // 48. An empty run adds no item, though its operation is counted.
  for (std::size_t at = 0; at < run.size(); at += kRunLimit) rec_.RunTaken(run.substr(at, kRunLimit));
  return run;
}

// A wait is not an operation. What it raises is placed by the number of operations before it.
void RecordingBackend::WaitUntil(SteadyTime deadline) {
  Noting(Raised::Where::InWait, [&] { inner_.WaitUntil(deadline); });
}

void RecordingBackend::Start() {
  Op([&] { inner_.Start(); });
}

void RecordingBackend::Stop() {
  // Noted before the backend stops, and only if nothing was raised; Stop itself is not counted as
  // an operation.
  if (!raised_) rec_.NoteStop(ops_);
  inner_.Stop();
}

// ---- the file layer ----

RecordingFileSystem::~RecordingFileSystem() = default;

// Compares what was read with what was known and records the contents only if they differ. A file
// read to its end must match in full, one left early only as far as it was read: with "abcdef"
// known, reading "abc" is no change unless the end was seen after it. For a file opened for
// writing, the tracked bytes simply become the known ones.
void RecordingFileSystem::Settle(Tracked& t) {
  auto& known = rec_.known();
  if (t.writing) {
    known[t.name] = std::move(t.bytes);
    return;
  }
  const auto k = known.find(t.name);
  const bool same = k != known.end() && (t.at_end ? k->second == t.bytes : k->second.starts_with(t.bytes));
  if (same) return;
  known[t.name] = t.bytes;
  rec_.FileContent(t.opened, t.name, std::move(t.bytes));
}

// Handles descriptors never closed; until then what was written to them is missing from the known
// contents that Finish sums.
void RecordingFileSystem::Settle() {
  for (auto& [fd, t] : open_) Settle(t);
  open_.clear();
}

int RecordingFileSystem::Open(const std::string& path, int flags, mode_t mode, int& fd) {
  // The number is taken before the call and kept with the file, because a content event is found
  // only at closing but belongs to this opening.
  const std::uint64_t call = call_++;
  const int err = inner_.Open(path, flags, mode, fd);
  if (err != 0) return Failed(FileCall::Open, err);
  Tracked t;
  t.name = path;
  t.opened = call;
  t.writing = (flags & O_ACCMODE) != O_RDONLY;
  // Opened for writing without truncation, the file keeps its old bytes, so tracking starts from
  // those known and writes are added after them.
  if (t.writing && (flags & O_TRUNC) == 0) {
    const auto k = rec_.known().find(path);
    if (k != rec_.known().end()) t.bytes = k->second;
  }
  open_[fd] = std::move(t);
  return 0;
}

int RecordingFileSystem::Read(int fd, char* buf, std::size_t max, std::size_t& got) {
  const int err = inner_.Read(fd, buf, max, got);
  if (err != 0) {
    // Only a failed read takes a call number; successful ones must not, since the size of the
    // pieces may differ in a replay.
    ++call_;
    return Failed(FileCall::Read, err);
  }
  if (auto t = open_.find(fd); t != open_.end() && !t->second.writing) {
    if (got == 0) {
      // Only a read of zero bytes shows that the end was reached, which lets Settle demand a full
      // match.
      t->second.at_end = true;
    } else if (t->second.bytes.size() < kRecordLimit) {
      t->second.bytes.append(buf, got);
    }
  }
  return 0;
}

int RecordingFileSystem::Write(int fd, const char* buf, std::size_t len) {
  ++call_;
  const int err = inner_.Write(fd, buf, len);
  if (err != 0) return Failed(FileCall::Write, err);
  if (auto t = open_.find(fd); t != open_.end() && t->second.writing && t->second.bytes.size() < kRecordLimit) {
    t->second.bytes.append(buf, len);
  }
  return 0;
}

int RecordingFileSystem::Flush(int fd) {
  ++call_;
  return Failed(FileCall::Flush, inner_.Flush(fd));
}

int RecordingFileSystem::Sync(int fd) {
  ++call_;
  return Failed(FileCall::Sync, inner_.Sync(fd));
}

int RecordingFileSystem::Rename(const std::string& from, const std::string& to) {
  ++call_;
  const int err = inner_.Rename(from, to);
  if (err != 0) return Failed(FileCall::Rename, err);
  auto& known = rec_.known();
  if (auto k = known.find(from); k != known.end()) {
    std::string bytes = std::move(k->second);
    known.erase(k);
    known[to] = std::move(bytes);
  } else {
    // Nothing is known of the file moved in, and the old contents of the target no longer hold, so
    // they are forgotten; a later read of it is then recorded.
    known.erase(to);
  }
  return 0;
}

int RecordingFileSystem::Close(int fd) {
  ++call_;
  const int err = inner_.Close(fd);
  // The descriptor is gone whatever close said.
  if (auto t = open_.find(fd); t != open_.end()) {
    // After a failed close, written bytes are not taken as the file's contents. A file that was
    // only read is settled either way, as its bytes were already seen.
    if (err == 0 || !t->second.writing) Settle(t->second);
    open_.erase(t);
  }
  return Failed(FileCall::Close, err);
}

int RecordingFileSystem::Unlink(const std::string& path) {
  ++call_;
  const int err = inner_.Unlink(path);
  if (err == 0) rec_.known().erase(path);
  return Failed(FileCall::Unlink, err);
}

int RecordingFileSystem::List(std::vector<std::string>& names) {
  ++call_;
  return Failed(FileCall::List, inner_.List(names));
}

int RecordingFileSystem::Stat(const std::string& path, FileStamp& stamp) {
  const int err = inner_.Stat(path, stamp);
  // A failure is stored with a blank stamp, so the same error twice compares equal whatever the
  // call left in the stamp.
  const std::pair<int, FileStamp> now{err, err == 0 ? stamp : FileStamp{}};
  FileAnswer a;
  const auto last = stamps_.find(path);
  if (last != stamps_.end() && last->second == now) {
    a.kind = FileAnswer::Kind::Same;
  } else if (err != 0) {
    a.kind = FileAnswer::Kind::Failed;
    a.error = std::clamp(err, 1, 4095);
  } else {
    a.kind = FileAnswer::Kind::Stamp;
    a.stamp = stamp;
  }
  stamps_[path] = now;
  rec_.Answered(a);
  return err;
}

std::int64_t RecordingFileSystem::Now() {
  const std::int64_t t = inner_.Now();
  FileAnswer a;
  a.kind = FileAnswer::Kind::Now;
  // The subtraction is done unsigned so that it wraps rather than overflows. Readings of 1000 and
  // then 1250 give steps of 1000 and 250.
  a.now_step = static_cast<std::int64_t>(static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(now_));
  now_ = t;
  rec_.Answered(a);
  return t;
}

int RecordingFileSystem::TakePermissions(const std::string& like, int fd) {
  ++call_;
  return Failed(FileCall::TakePermissions, inner_.TakePermissions(like, fd));
}

}  // namespace morv
