// Recording a game at its seams: the clock (every reading), the console (every
// key, and whatever it raised, by the count of console operations before it)
// and the file layer (what failed, and a file whose bytes were not what the
// game had last seen of it). The game itself is not changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/clock.h"
#include "record/record.h"
#include "words/files.h"

namespace morv {

// What the three recorders gather, and the record it makes at the end.
class Recorder {
 public:
  explicit Recorder(ClockKind clock);

  // Reads the six word files as they are before the game starts (through
  // `fs`, which is not the recording one).
  void StartFrom(FileSystem& fs);

  // The output: what was written, each line end, each accepted line, "^C".
  void Output(std::string_view bytes) {
    output_.Add(bytes);
  }
  // A line was accepted, after `ops` console operations: the next reading
  // carries a check of the output.
  void LineTaken(std::uint64_t ops) {
    line_ = true;
    line_ops_ = ops;
    ++forecast_.lines;
  }
  // The game's own doing between two readings: what the next one is forecast from.
  void Paused(unsigned ms) { forecast_.paused_ms += ms; }
  void Waited() { forecast_.waited = true; }
  void Reading(std::uint32_t ms);
  void KeyTaken(const Key& key);
  void RunTaken(std::string_view run);
  void EndOfInputTaken();
  void Raise(const Raised& r);
  void FileFailed(std::uint64_t call, FileCall what, int error);
  void FileContent(std::uint64_t call, const std::string& name, std::string bytes);
  void Answered(const FileAnswer& a);
  // What the game's view of the files holds now (by the recording file layer).
  std::map<std::string, std::string>& known() { return known_; }

  // Set when the game raised something between two console operations (seen
  // by the operation that follows: the interrupt's mark, or the stop).
  void NoteOps(std::uint64_t before_interrupt_mark, bool mark) {
    if (mark && !mark_ops_) mark_ops_ = before_interrupt_mark;
  }
  void NoteStop(std::uint64_t ops) {
    if (!stop_ops_) stop_ops_ = ops;
  }

  // The record of the game that ended with `status`; nothing, with `why` set,
  // when the game was larger than a record may be.
  std::optional<Record> Finish(int status, std::string& why);

 private:
  void Grew(std::size_t bytes);

  Record r_;
  Checksum output_;
  bool line_ = false;  // a line was accepted since the last reading
  std::uint64_t line_ops_ = 0;
  ReadingForecast forecast_;
  std::uint32_t last_ = 0;  // the last reading, in hundredths (the first is from midnight)
  std::uint64_t readings_ = 0;
  std::uint64_t keys_ = 0;
  bool ended_ = false;  // an interrupt key or the end of input was taken
  std::size_t size_ = 0;
  bool too_large_ = false;
  std::map<std::string, std::string> known_;
  std::optional<std::uint64_t> mark_ops_;
  std::optional<std::uint64_t> stop_ops_;
};

class RecordingClock final : public Clock {
 public:
  RecordingClock(Clock& inner, Recorder& rec) : inner_(inner), rec_(rec) {}
  std::uint32_t NowMs() override {
    const std::uint32_t ms = inner_.NowMs();
    rec_.Reading(ms);
    return ms;
  }
  void Pause(unsigned ms, Waiter& waiter) override {
    rec_.Paused(ms);
    inner_.Pause(ms, waiter);
  }
  void LineTaken() override { inner_.LineTaken(); }
  [[nodiscard]] bool Sleeps() const override { return inner_.Sleeps(); }
  void WaitNextHundredth(std::uint32_t reading, Waiter& waiter) override {
    rec_.Waited();
    inner_.WaitNextHundredth(reading, waiter);
  }

 private:
  Clock& inner_;
  Recorder& rec_;
};

// The console's side: forwards every call to the backend and every output
// event to the backend's own sink, and counts the console operations (every
// output event but the last Finish, and every call of the backend but the
// waits, whose number is the clock's business, and the stop).
class RecordingBackend final : public Backend {
 public:
  RecordingBackend(Backend& inner, Recorder& rec) : inner_(inner), rec_(rec), sink_(*this, inner.Output()) {}

  OutputSink* Output() override { return &sink_; }
  void Show() override;
  Key NextKey() override;
  std::string_view TakePrintableRun(std::size_t max) override;
  void WaitUntil(SteadyTime deadline) override;
  void Start() override;
  void Stop() override;

 private:
  // The output events, counted, summed, and passed on to the backend's own sink.
  class Sink final : public OutputSink {
   public:
    Sink(RecordingBackend& b, OutputSink* inner) : b_(b), inner_(inner) {}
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
    RecordingBackend& b_;
    OutputSink* inner_;
  };

  // Runs one operation and notes what it raised.
  template <class F>
  auto Op(F&& f) -> decltype(f());
  // Runs `f` and notes what it raised there (in an operation or in a wait).
  template <class F>
  auto Noting(Raised::Where where, F&& f) -> decltype(f());
  void Note(Raised::Where where, Raised::What what, int number, std::string location);

  Backend& inner_;
  Recorder& rec_;
  Sink sink_;
  std::uint64_t ops_ = 0;  // operations begun
  bool raised_ = false;
};

class RecordingFileSystem final : public FileSystem {
 public:
  RecordingFileSystem(FileSystem& inner, Recorder& rec) : inner_(inner), rec_(rec) {}
  ~RecordingFileSystem() override;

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
  // Not counted as calls: their answers are recorded in order, each one.
  int Stat(const std::string& path, FileStamp& stamp) override;
  std::int64_t Now() override;

  // Settles the files still open (a game that ended in the middle of a read).
  void Settle();

 private:
  struct Tracked {
    std::string name;
    bool writing = false;
    std::uint64_t opened = 0;  // the call that opened it
    std::string bytes;         // read so far, or written so far
    bool at_end = false;
  };
  int Failed(FileCall what, int err) {
    if (err != 0) rec_.FileFailed(call_ - 1, what, err);
    return err;
  }
  void Settle(Tracked& t);

  FileSystem& inner_;
  Recorder& rec_;
  std::uint64_t call_ = 0;
  std::map<int, Tracked> open_;
  // The last answer of Stat for each path: its error, or 0 and the stamp.
  std::map<std::string, std::pair<int, FileStamp>> stamps_;
  std::int64_t now_ = 0;
};

}  // namespace morv
