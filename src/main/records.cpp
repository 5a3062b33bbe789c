/*
 * Loads a packed game record, and plays games with a record being taken or a record supplying the
 * input. Recording and replay both run the ordinary PlayGame and differ only in the backend, clock
 * and file system they wrap round it. When recording, the wrappers share one Recorder, which must
 * be finished after the game and before encoding. When replaying, they share one Playback, whose
 * Finish takes the exit status and the files left and gives the verdict. A terminal recording can
 * be written during a replay, or made afterwards from a record and a separate list of times.
 */
#include "main/records.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/errors.h"
#include "console/fdwrite.h"
#include "main/guards.h"
#include "record/compress.h"
#include "record/cast.h"
#include "record/recording.h"

namespace morv {

// Unwraps, decompresses and decodes in turn, stopping at the first failure. The first two stages
// put their reason in `why`; a refusal from DecodeRecord is returned with its own wording.
std::variant<Record, RecordRefusal> RecordFromBytes(std::string_view file) {
  std::string why;
  const auto packed = RecordBytesOf(file, why);
  if (!packed) return RecordRefusal{"this is not a record morv can replay: " + why};
  const auto raw = Decompress(*packed, kRecordLimit, why);
  if (!raw) return RecordRefusal{"this is not a record morv can replay: " + why};
  return DecodeRecord(*raw, GameVersion());
}

std::variant<Record, RecordRefusal> LoadRecord(const std::string& path) {
  const std::string shown = Printable(path);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return RecordRefusal{"cannot read the record '" + shown + "': " + ErrorText(LinuxErrorNumber(errno))};
  // Its text form is a third longer than the bytes, and a record unpacks to at most kRecordLimit.
  const std::size_t most = kRecordLimit / 2 * 3;
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal can interrupt the read before any byte arrives; that is no failure, so it is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Taken before the close, which may change errno.
      const int err = LinuxErrorNumber(errno);
      ::close(fd);
      return RecordRefusal{"cannot read the record '" + shown + "': " + ErrorText(err)};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // Checked after every chunk, so an endless or huge input is dropped at most one buffer past
    // the limit.
    if (bytes.size() > most) {
      ::close(fd);
      return RecordRefusal{"the record '" + shown + "' is larger than any record can be"};
    }
  }
  ::close(fd);
  auto r = RecordFromBytes(bytes);
  if (auto* refused = std::get_if<RecordRefusal>(&r)) refused->message = "'" + shown + "': " + refused->message;
  return r;
}

// Takes over `record_fd`: it is closed here whether or not a record could be made.
int PlayRecorded(Backend& backend, Clock& clock, ClockKind kind, FileSystem& fs, int record_fd,
                 const std::string& name, const TextOut& errors,
                 std::initializer_list<OutputSink*> outputs) {
  Recorder rec(kind);
  // Must come before the game runs, since the game can change the files it starts from.
  rec.StartFrom(fs);
  RecordingClock rclock(clock, rec);
  RecordingBackend rbackend(backend, rec);
  int status = 0;
  {
    // The inner scope ends this wrapper, already settled, before rec.Finish builds the record.
    RecordingFileSystem rfs(fs, rec);
    status = PlayGame(rbackend, rclock, rfs, errors, outputs);
    rfs.Settle();
  }
  std::string why;
  const std::optional<Record> record = rec.Finish(status, why);
  std::optional<std::string> packed;
  if (record) {
    packed = Compress(EncodeRecord(*record));
    if (!packed) why = "it could not be compressed";
  }
  int err = 0;
  if (packed) err = WriteAll(record_fd, *packed);
  // Closing can report a write that failed late, so its error counts too, but an earlier write
  // error is kept.
  if (::close(record_fd) != 0 && err == 0) err = errno;
  if (!packed) {
    errors("morv: no record was written to '" + name + "': " + why + "\n");
  } else if (err != 0) {
    errors("morv: the record '" + name + "' is incomplete: " + ErrorText(LinuxErrorNumber(err)) + "\n");
  }
  return status;
}

int PlayReplay(Backend& console, const Record& record, ReplayPace pace, const TextOut& errors, ByteSink* cast) {
  Playback playback(record, pace);
  ReplayClock clock(playback);
  ReplayBackend backend(console, playback);
  ReplayFileSystem fs(playback);
  std::optional<CastWriter> writer;
  // Frames take their time from the playback, not from a real clock, so `pace` does not stretch or
  // shrink them.
  if (cast != nullptr) writer.emplace(*cast, [&playback] { return playback.game_seconds(); });
  const int status = PlayGame(backend, clock, fs, errors, {writer ? &*writer : nullptr});
  if (writer && writer->error_number() != 0) {
    errors("morv: the terminal recording is incomplete: " + ErrorText(writer->error_number()) + "\n");
  }
  if (playback.Finish(status, fs.files())) {
    errors("the replay matched\n");
    return status;
  }
  errors("the replay diverged at reading " + std::to_string(playback.diverged_at()) + "\n");
  errors("morv: " + playback.why() + "\n");
  return kReplayDiverged;
}

namespace {

// A console that shows nothing and has no keys: the record gives them all.
class UnseenConsole final : public Backend {
 public:
  Key NextKey() override { throw EndOfInput{}; }
  void WaitUntil(SteadyTime /*deadline*/) override {}
};

// Hands the writer everything the game writes, and before each of its moments
// sets the time that moment had when the game was played.
class TimedCast final : public OutputSink {
 public:
  // Keeps a reference to `times`, which must outlive this object.
  TimedCast(ByteSink& out, const std::vector<double>& times)
      : times_(times), writer_(out, [this] { return now_; }) {}

  void Text(std::string_view bytes) override { writer_.Text(bytes); }
  void LineEnd() override { writer_.LineEnd(); }
  void LineEdited(const LineEdit& edit) override { writer_.LineEdited(edit); }
  void LineAccepted(std::string_view line) override { writer_.LineAccepted(line); }
  void InterruptMark() override { writer_.InterruptMark(); }
  void Cleared() override { writer_.Cleared(); }
  void TextColourSet(int colour) override { writer_.TextColourSet(colour); }
  void TextBackgroundSet(int colour) override { writer_.TextBackgroundSet(colour); }
  void CursorMoved(int col, int row) override { writer_.CursorMoved(col, row); }
  // Show, Pass and Finish each use up one time; the other calls pass straight through and fall
  // under the last time set.
  void Show() override {
    if (Next()) writer_.Show();
  }
  void Pass() override {
    if (Next()) writer_.Pass();
  }
  void Finish() override {
    if (Next()) writer_.Finish();
  }

  // Every moment had its time, and no time was left over.
  [[nodiscard]] bool fitted() const { return fitted_ && next_ == times_.size() && writer_.error_number() == 0; }

 private:
  // With times {0.5, 1.2}, the first two moments set now_ to 0.5 and 1.2; a third gets false, is
  // not passed on, and spoils the fit for good. With only one moment, next_ stops at 1 of 2 and
  // fitted() is false as well.
  bool Next() {
    if (next_ >= times_.size()) {
      fitted_ = false;
      return false;
    }
    now_ = times_[next_++];
    return true;
  }

  const std::vector<double>& times_;
  std::size_t next_ = 0;
  double now_ = 0;
  bool fitted_ = true;
  // Declared last, so that now_, which its time callback reads, is initialised before it.
  CastWriter writer_;
};

}  // namespace

bool CastOfRecord(const Record& record, const CastTimes& times, Remedies remedies, ByteSink& out) {
  // Refused before anything is played, so `out` is still untouched here.
  if (!times.complete()) return false;
  Playback playback(record, ReplayPace{0});
  ReplayClock clock(playback);
  UnseenConsole unseen;
  ReplayBackend backend(unseen, playback);
  ReplayFileSystem fs(playback);
  TimedCast cast(out, times.times());
  const TextOut quiet = [](std::string_view) {};
  const int status = PlayGame(backend, clock, fs, quiet, {&cast}, remedies);
  // The frames are already in `out` by now, so a false result can leave part of a recording there
  // for the caller to discard.
  return playback.Finish(status, fs.files()) && cast.fitted();
}

}  // namespace morv
