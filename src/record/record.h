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

inline constexpr std::uint32_t kRecordFormat = 1;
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
  static std::uint64_t Of(std::string_view bytes) {
    Checksum c;
    c.Add(bytes);
    return c.value();
  }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// The tokens of the stream of readings and keys. Every other byte value from
// 32 is a Char key of itself (32..126 and 128..255).
namespace token {
inline constexpr std::uint8_t kReading = 1;  // varint delta*2 + checked, then the check byte if checked
inline constexpr std::uint8_t kRun = 2;      // varint length 1..126, then that many bytes 32..126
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
inline constexpr std::size_t kRunLimit = 126;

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
  std::string events;            // readings and keys, as tokens
  std::vector<FileEvent> file_events;
  std::string answers;           // FileAnswer tokens
  std::vector<Raised> raised;
  Outcome outcome;
};

// One item of the stream of readings and keys.
struct EventItem {
  enum class Kind : std::uint8_t { Reading, Run, Key, EndOfInput };
  Kind kind = Kind::Reading;
  std::uint32_t delta = 0;        // Reading: hundredths since the one before, modulo a day
  std::uint8_t check = 0;         // Reading: the output's check byte; 0 when no line was accepted since the last
  std::string_view run;           // Run: the printable keys
  Key key;                        // Key
};

// Reads the item at `pos` and moves past it. False at a malformed item, with
// `why` saying what is wrong; never reads outside `events`.
bool NextEvent(std::string_view events, std::size_t& pos, EventItem& item, std::string& why);
// Appends the tokens of an item.
void PutEvent(std::string& events, const EventItem& item);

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
