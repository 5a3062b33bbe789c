// A game as its record: the few inputs that decide it (the word files it
// starts from, the clock's readings, the keys, what the console and the file
// layer raised) and, at the end, checksums of what it left, so that a replay
// knows whether it played the same game. This is the codec on uncompressed
// bytes; compression and the text form are at the edges (compress.h,
// textform.h). The layout is in docs/record.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/keys.h"
#include "words/files.h"

namespace morv {

inline constexpr std::uint32_t kRecordFormat = 2;
// The first bytes of every record, before its format number.
inline constexpr std::string_view kRecordMagic = "MORV-REC";
// The most a record may hold, uncompressed: a reader refuses more, and a game
// whose record would outgrow it is played on without one.
inline constexpr std::size_t kRecordLimit = std::size_t{16} << 20U;

enum class ClockKind : std::uint8_t { Virtual = 0, Real = 1 };

// The running checksum of a text (64-bit FNV-1a).
class Checksum {
 public:
  void Add(std::string_view bytes) {
    for (char c : bytes) {
      value_ ^= static_cast<std::uint8_t>(c);
      value_ *= 0x100000001b3ULL;
    }
  }
  void Add(char c) { Add(std::string_view(&c, 1)); }
  [[nodiscard]] std::uint64_t value() const { return value_; }
  // The byte a reading after an accepted line carries of the output so far: never 0.
  [[nodiscard]] std::uint8_t Check() const {
    const auto b = static_cast<std::uint8_t>(value_ ^ (value_ >> 32U) ^ (value_ >> 48U));
    return b == 0 ? std::uint8_t{1} : b;
  }
  // The same, of the output and of how far the game had come: its readings,
  // the keys it took and its console operations up to the line. A game that
  // took its readings and keys in another order than the record's is found
  // by it even where it wrote the same.
  [[nodiscard]] std::uint8_t Check(std::uint64_t readings, std::uint64_t keys, std::uint64_t ops) const {
    Checksum c = *this;
    for (const std::uint64_t n : {readings, keys, ops}) {
      for (int i = 0; i < 8; ++i) c.Add(static_cast<char>(static_cast<std::uint8_t>(n >> (8 * i))));
    }
    return c.Check();
  }
  static std::uint64_t Of(std::string_view bytes) {
    Checksum c;
    c.Add(bytes);
    return c.value();
  }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// The tokens of the keys. Every other byte value from 32 is a Char key of
// itself (32..126 and 128..255), but within a run.
namespace token {
inline constexpr std::uint8_t kRunEnd = 1;   // ends a run where a printable key follows it
inline constexpr std::uint8_t kRun = 2;      // a run: the bytes 32..126 after it, up to any other byte
inline constexpr std::uint8_t kErase = 3;
inline constexpr std::uint8_t kClear = 4;
inline constexpr std::uint8_t kEnter = 5;
inline constexpr std::uint8_t kUp = 6;
inline constexpr std::uint8_t kDown = 7;
inline constexpr std::uint8_t kInterruptKey = 8;  // the game ends here
inline constexpr std::uint8_t kEndOfInput = 9;    // the game ends here
inline constexpr std::uint8_t kSuspend = 10;      // Ctrl-Z, nothing for the line
}  // namespace token

// One hundredth of a second is what the game reads of its clock; a day of them.
inline constexpr std::uint32_t kDayHundredths = 24U * 60U * 60U * 100U;
// The longest run of keys: a line's room (the console never takes more at once).
inline constexpr std::size_t kRunLimit = 126;

// What the game's own doing says the next reading will be, in hundredths
// after the one before: the pauses it made since (each a wait of that
// long), a hundredth if it waited for the clock to move on, and on the
// virtual clock a second for each line taken. A reading is recorded as how
// far it is off that, so a cycle that took its readings when the game said
// costs a byte of 0 each.
struct ReadingForecast {
  std::uint64_t paused_ms = 0;
  bool waited = false;
  std::uint32_t lines = 0;
  [[nodiscard]] std::uint32_t Delta(ClockKind clock) const {
    std::uint64_t h = paused_ms / 10U + (waited ? 1U : 0U);
    if (clock == ClockKind::Virtual) h += std::uint64_t{lines} * 100U;
    return static_cast<std::uint32_t>(h % kDayHundredths);
  }
};
// How far a reading `delta` hundredths after the one before is off the
// forecast `expected`, taken the short way round the day; and back.
std::int32_t ReadingOff(std::uint32_t delta, std::uint32_t expected);
std::uint32_t ReadingDelta(std::int32_t off, std::uint32_t expected);

// A call of the file layer, by kind.
enum class FileCall : std::uint8_t {
  Open = 1, Read, Write, Flush, Sync, Rename, Close, Unlink, List, TakePermissions,
};

// What the file layer said that a replay cannot know from the starting files:
// a call that failed, or a file whose bytes were not what the game had last
// seen of it (another program changed it, as a player editing "actions").
// `call` counts the file layer's calls from the start, every successful Read
// left out (how a file is read in pieces is the system's business).
struct FileEvent {
  enum class Kind : std::uint8_t { Failed = 1, Content = 2 };
  Kind kind = Kind::Failed;
  std::uint64_t call = 0;
  FileCall what = FileCall::Open;  // Failed: the call that failed; Content: always Open
  int error = 0;                   // Failed: its error number (as Linux numbers them)
  std::string name;                // Content: the file opened
  std::string bytes;               // Content: what it held
};

// What the file layer answered to the calls whose answer is no file's bytes:
// the stamp of a file (Stat) and the time on the stamps' clock (Now), in the
// order they were asked. They decide whether "actions" is read again.
struct FileAnswer {
  enum class Kind : std::uint8_t { Same = 0, Failed = 1, Stamp = 2, Now = 3 };
  Kind kind = Kind::Same;  // Same: what the last Stat of that path answered
  int error = 0;           // Failed
  FileStamp stamp;         // Stamp
  std::int64_t now_step = 0;  // Now: since the Now before (the first: since 0)
};
bool NextAnswer(std::string_view answers, std::size_t& pos, FileAnswer& a, std::string& why);
void PutAnswer(std::string& answers, const FileAnswer& a);

// Something the console raised: the interrupt, a signal, or a failed read or
// write of the screen or keyboard, after `ops` console operations. It came
// from inside operation ops+1, from the first wait after `ops` operations, or
// from between two operations (a signal noticed by the game itself).
struct Raised {
  enum class Where : std::uint8_t { InOp = 0, InWait = 1, Between = 2 };
  enum class What : std::uint8_t { Interrupt = 1, Terminate = 2, Failure = 3 };
  std::uint64_t ops = 0;
  Where where = Where::InOp;
  What what = What::Interrupt;
  int number = 0;        // the signal (Terminate) or the error number (Failure)
  std::string location;  // Failure: where, as the run-time error names it
};

// How the game ended and what it left.
struct Outcome {
  int status = 0;
  std::uint64_t readings = 0;
  std::uint64_t output = 0;  // checksum of everything written and typed
  std::optional<std::uint64_t> memory;  // checksum of "memory" at the end, if there was one
  std::optional<std::uint64_t> dump;    // of "fecalmatter.dmp"
};

struct StartFile {
  std::string name;
  std::string bytes;
};

struct Record {
  std::uint32_t format = kRecordFormat;
  std::string game_version;
  std::string build;  // for information only
  ClockKind clock = ClockKind::Virtual;
  bool defaults = true;          // the game started from the default word files
  std::vector<StartFile> files;  // otherwise, each word file there was
  std::string keys;              // KeyItem tokens
  std::string line_readings;     // the readings after an accepted line: check byte, zigzag varint off
  std::string game_readings;     // every other reading: zigzag varint off
  std::vector<FileEvent> file_events;
  std::string answers;           // FileAnswer tokens
  std::vector<Raised> raised;
  Outcome outcome;
};

// One item of the keys.
struct KeyItem {
  enum class Kind : std::uint8_t { Run, Key, EndOfInput };
  Kind kind = Kind::Key;
  std::string_view run;  // Run: the printable keys
  Key key;               // Key
};

// Reads the item at `pos` and moves past it. False at a malformed item, with
// `why` saying what is wrong; never reads outside `keys`.
bool NextKeyItem(std::string_view keys, std::size_t& pos, KeyItem& item, std::string& why);
// Appends an item; `keys` is what came before it (a run followed by a
// printable key is ended first).
void PutKeyItem(std::string& keys, const KeyItem& item);

// One reading: how far it is off its forecast; a reading that follows an
// accepted line also carries a check of the output so far.
struct ReadingItem {
  bool after_line = false;
  std::uint8_t check = 0;  // after_line: never 0
  std::int32_t off = 0;
};
// The next reading of the readings after a line or of the other readings.
bool NextReading(std::string_view readings, bool after_line, std::size_t& pos, ReadingItem& item, std::string& why);
// Appends a reading to the record's readings after a line or to its others.
void PutReading(Record& r, const ReadingItem& item);

std::string EncodeRecord(const Record& r);

// Why a record is not replayed: said to the user as it stands.
struct RecordRefusal {
  std::string message;
};

// Reads a whole record and checks every part of it; `game_version` is this
// program's, the only one whose records it replays.
std::variant<Record, RecordRefusal> DecodeRecord(std::string_view bytes, std::string_view game_version);

// Whether `name` may be a file of a record: a word file, or the dump; and
// whether it may be one the game starts from (a word file).
bool IsRecordFileName(std::string_view name);
bool IsStartingFileName(std::string_view name);

// Appends an unsigned number in 7-bit groups, low group first.
void PutVarint(std::string& out, std::uint64_t v);

// The game version, and the build this program is (for the record's information).
std::string_view GameVersion();
std::string BuildDescription();

}  // namespace morv
