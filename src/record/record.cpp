/*
 * Turns a Record into bytes and back, refusing bytes that break the rules of the format.
 * EncodeRecord appends the fields in one fixed order, and DecodeRecord takes them in the same
 * order through a Reader that keeps its first fault, so a change to one needs the same change in
 * the other. Keys, readings and file answers are byte streams inside the Record: the Put functions
 * append one item, and the Next functions read one and move a cursor. DecodeRecord walks these
 * streams once to check them, with the same Next functions that the replay later uses.
 */
#include "record/record.h"

#include <algorithm>
#include <array>

#include "words/catalog.h"

#ifndef MORV_VERSION
// Builds that set no version all carry this one, so the version check in DecodeRecord cannot tell
// them apart.
#define MORV_VERSION "0.0.0"
#endif

namespace morv {
namespace {

// DecodeRecord refuses longer fields, and EncodeRecord writes what it is given, so whatever fills
// a Record has to keep within these limits.
constexpr std::size_t kVersionLimit = 64;
constexpr std::size_t kBuildLimit = 200;
constexpr std::size_t kLocationLimit = 200;
constexpr std::size_t kRaisedLimit = 8;
// The last error number Linux has (EHWPOISON): a game ends with its error's
// number as its status, so a larger one would be a status no game ends with.
constexpr int kErrorLimit = 133;
constexpr int kSignalLimit = 64;

// The length goes first, so the string may hold any byte, zero included, and needs no end mark.
void PutString(std::string& out, std::string_view s) {
  PutVarint(out, s.size());
  out.append(s);
}

// Eight bytes, lowest first, whatever the machine's own byte order: 0x0102 begins 02 01 and goes
// on with six zeros.
void PutHash(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i))));
}

void PutOptionalHash(std::string& out, const std::optional<std::uint64_t>& v) {
  out.push_back(v ? '\1' : '\0');
  if (v) PutHash(out, *v);
}

// Bytes above 126 fail whether char is signed or not: they are either negative or too large. An
// empty string passes.
bool Printable(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 32 && c <= 126; });
}

// Reads the fields of a record in order; the first fault wins and every read
// after it gives nothing.
class Reader {
 public:
  // Keeps a view, so the bytes must outlive the Reader and the views that Bytes returns.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // An empty why_ stands for no fault, so Fail must be given some text.
  [[nodiscard]] bool ok() const { return why_.empty(); }
  [[nodiscard]] const std::string& why() const { return why_; }
  [[nodiscard]] bool at_end() const { return pos_ == bytes_.size(); }
  [[nodiscard]] std::size_t left() const { return bytes_.size() - pos_; }
  void Fail(std::string why) {
    if (why_.empty()) why_ = std::move(why);
  }

  // "its keys", not "its the keys": a field's name without its article.
  static std::string Its(std::string_view what) {
    for (std::string_view article : {"the ", "an ", "a "}) {
      if (what.starts_with(article)) {
        what.remove_prefix(article.size());
        break;
      }
    }
    return "its " + std::string(what);
  }

  // Seven bits a byte, lowest first, with the high bit set where more follow: AC 02 is 0x2C + (2
  // << 7), which is 300.
  std::uint64_t Varint(std::string_view what) {
    std::uint64_t v = 0;
    for (int shift = 0; ok(); shift += 7) {
      if (pos_ >= bytes_.size()) {
        Fail("it ends in the middle of " + std::string(what));
        break;
      }
      const auto b = static_cast<std::uint8_t>(bytes_[pos_++]);
      // Nine bytes have filled 63 bits, so the tenth has room for one more. A value above 1 would
      // lose bits or ask for an eleventh byte.
      if (shift == 63 && b > 1) {
        Fail(Its(what) + " is too large");
        break;
      }
      v |= static_cast<std::uint64_t>(b & 0x7FU) << shift;
      if ((b & 0x80U) == 0) return v;
    }
    return 0;
  }

  // Gives 0 after a fault, so a caller may narrow the result to int before it looks at ok(),
  // provided max fits an int.
  std::uint64_t Number(std::string_view what, std::uint64_t max) {
    const std::uint64_t v = Varint(what);
    if (ok() && v > max) Fail(Its(what) + " is out of range (" + std::to_string(v) + ")");
    return ok() ? v : 0;
  }

  std::string_view Bytes(std::string_view what, std::uint64_t max) {
    const std::uint64_t n = Varint(what);
    if (!ok()) return {};
    if (n > max) {
      Fail(Its(what) + " claims " + std::to_string(n) + " bytes, more than " + std::to_string(max));
      return {};
    }
    // Compared with what is left rather than by adding n to pos_, since that sum could overflow
    // for a very large n.
    if (n > bytes_.size() - pos_) {
      Fail("it ends in the middle of " + std::string(what));
      return {};
    }
    const std::string_view s = bytes_.substr(pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return s;
  }

  std::uint8_t Byte(std::string_view what) {
    if (!ok()) return 0;
    if (pos_ >= bytes_.size()) {
      Fail("it ends in the middle of " + std::string(what));
      return 0;
    }
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }

  // A fault part way leaves the bytes read so far in the result, so it counts for nothing until
  // ok() has been asked.
  std::uint64_t Hash(std::string_view what) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte(what)) << (8 * i);
    return v;
  }

  std::optional<std::uint64_t> OptionalHash(std::string_view what) {
    const std::uint8_t present = Byte(what);
    // The first byte must be 0 or 1; the eight bytes of the checksum follow only after a 1.
    if (present > 1) Fail(Its(what) + " is malformed");
    if (!ok() || present == 0) return std::nullopt;
    return Hash(what);
  }

  std::string_view Magic() {
    if (bytes_.size() < kRecordMagic.size() || bytes_.substr(0, kRecordMagic.size()) != kRecordMagic) {
      Fail("it does not begin as a morv record does");
      return {};
    }
    pos_ = kRecordMagic.size();
    return kRecordMagic;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::string why_;
};

}  // namespace

// The low seven bits go out first, each byte but the last with its high bit set: 200 becomes C8
// 01. Zero still takes one byte.
void PutVarint(std::string& out, std::uint64_t v) {
  while (v >= 0x80U) {
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(v | 0x80U)));
    v >>= 7U;
  }
  out.push_back(static_cast<char>(static_cast<std::uint8_t>(v)));
}

bool IsRecordFileName(std::string_view name) {
  for (const WordFile& f : kWordFiles) {
    if (f.name == name) return true;
  }
  return false;
}

// Starting files are held to the editable word files, while contents found by an Open during the
// game are held to kWordFiles.
bool IsStartingFileName(std::string_view name) {
  for (const WordFile& f : kEditableWordFiles) {
    if (f.name == name) return true;
  }
  return false;
}

std::string_view GameVersion() { return MORV_VERSION; }

// The order of the tests matters: clang defines __GNUC__ as well, so it has to be asked for before
// gcc.
std::string BuildDescription() {
#if defined(__EMSCRIPTEN__)
  std::string b = "web";
#elif defined(__linux__)
  std::string b = "linux";
#else
  std::string b = "native";
#endif
#if defined(__clang__)
  b += " clang " __clang_version__;
#elif defined(__GNUC__)
  b += " gcc " __VERSION__;
#endif
  // Cut to the limit and made printable, because DecodeRecord refuses a build that is longer or
  // holds other bytes.
  if (b.size() > kBuildLimit) b.resize(kBuildLimit);
  for (char& c : b) {
    if (c < 32 || c > 126) c = ' ';
  }
  return b;
}

namespace {

// Folds the sign into the lowest bit so that small numbers of either sign stay short as varints:
// 0, -1, 1, -2 become 0, 1, 2, 3. Without it a -1 would take ten bytes.
std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1U) ^ static_cast<std::uint64_t>(v >> 63);
}
// Undoes ZigZag: 3 is 1 with the sign bit set, and 1 ^ -1 gives -2.
std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1U) ^ -static_cast<std::int64_t>(v & 1U);
}

}  // namespace

// Takes the shorter way round the day, so the result runs from minus half a day up to just under
// half a day. A delta of 3 where 5 was expected gives -2, not nearly a whole day.
std::int32_t ReadingOff(std::uint32_t delta, std::uint32_t expected) {
  // A whole day is added before the subtraction because the numbers are unsigned and must not go
  // below zero.
  const std::uint32_t ahead = (delta % kDayHundredths + kDayHundredths - expected % kDayHundredths) % kDayHundredths;
  return ahead < kDayHundredths / 2U ? static_cast<std::int32_t>(ahead)
                                     : static_cast<std::int32_t>(ahead) - static_cast<std::int32_t>(kDayHundredths);
}

// The inverse of ReadingOff: 5 expected and -2 off give 3.
std::uint32_t ReadingDelta(std::int32_t off, std::uint32_t expected) {
  const std::int64_t d = (static_cast<std::int64_t>(expected % kDayHundredths) + off) % std::int64_t{kDayHundredths};
  // The remainder keeps the sign of a negative sum, so 1 expected and -2 off give -1, which
  // becomes the last hundredth of the day.
  return static_cast<std::uint32_t>(d < 0 ? d + kDayHundredths : d);
}

void PutKeyItem(std::string& keys, const KeyItem& item) {
  // A run goes on up to the first byte that is not printable: a printable
  // key after one needs the run's end before it.
  // (A run is at most a line long, so no further back than that.)
  auto after_run = [&keys] {
    // Walks back over printable bytes until one tells: kRun means the run is still open, any other
    // unprintable byte means it is closed. The bound leaves room for kRunLimit keys and the kRun
    // byte before them.
    for (std::size_t i = keys.size(), n = 0; i-- > 0 && n <= kRunLimit; ++n) {
      const auto b = static_cast<std::uint8_t>(keys[i]);
      if (b == token::kRun) return true;
      if (b < 32 || b > 126) return false;
    }
    return false;
  };
  switch (item.kind) {
    // The run must hold 1 to kRunLimit printable bytes: NextKeyItem refuses an empty or longer
    // one, and an unprintable byte would end it early.
    case KeyItem::Kind::Run:
      keys.push_back(static_cast<char>(token::kRun));
      keys.append(item.run);
      return;
    case KeyItem::Kind::EndOfInput:
      keys.push_back(static_cast<char>(token::kEndOfInput));
      return;
    case KeyItem::Kind::Key:
      break;
  }
  std::uint8_t t = 0;
  switch (item.key.kind) {
    case Key::Kind::Char: t = item.key.ch; break;
    case Key::Kind::Erase: t = token::kErase; break;
    case Key::Kind::Clear: t = token::kClear; break;
    case Key::Kind::Enter: t = token::kEnter; break;
    case Key::Kind::Up: t = token::kUp; break;
    case Key::Kind::Down: t = token::kDown; break;
    case Key::Kind::Interrupt: t = token::kInterruptKey; break;
    case Key::Kind::Suspend: t = token::kSuspend; break;
  }
  // The run "ab" and then the key c are written as kRun a b kRunEnd c; without the end mark they
  // would read back as the run "abc". A byte above 126 ends a run by itself and needs no mark.
  if (t >= 32 && t <= 126 && after_run()) keys.push_back(static_cast<char>(token::kRunEnd));
  keys.push_back(static_cast<char>(t));
}

bool NextKeyItem(std::string_view keys, std::size_t& pos, KeyItem& item, std::string& why) {
  if (pos >= keys.size()) {
    why = "the keys end early";
    return false;
  }
  // Works on a copy of the cursor and stores it on success alone, so after a fault pos still
  // points at the item that failed.
  std::size_t at = pos;
  auto t = static_cast<std::uint8_t>(keys[at++]);
  item = KeyItem{};
  auto key = [&](Key::Kind k, std::uint8_t ch = 0) {
    item.kind = KeyItem::Kind::Key;
    item.key = Key{k, ch};
  };
  switch (t) {
    case token::kRun: {
      std::size_t end = at;
      while (end < keys.size() && keys[end] >= 32 && keys[end] <= 126) ++end;
      if (end == at) {
        why = "a run of typed keys is empty";
        return false;
      }
      if (end - at > kRunLimit) {
        why = "a run of typed keys is longer than a line (" + std::to_string(end - at) + ")";
        return false;
      }
      item.kind = KeyItem::Kind::Run;
      item.run = keys.substr(at, end - at);
      at = end;
      // Its end, where a printable key follows.
      if (at + 1 < keys.size() && keys[at] == static_cast<char>(token::kRunEnd) && keys[at + 1] >= 32 &&
          keys[at + 1] <= 126) {
        // The mark is skipped just where PutKeyItem writes one, between a run and a printable key.
        // Elsewhere it is left for the next call to judge as an item of its own.
        ++at;
      }
      break;
    }
    case token::kErase: key(Key::Kind::Erase); break;
    case token::kClear: key(Key::Kind::Clear); break;
    case token::kEnter: key(Key::Kind::Enter); break;
    case token::kUp: key(Key::Kind::Up); break;
    case token::kDown: key(Key::Kind::Down); break;
    case token::kInterruptKey: key(Key::Kind::Interrupt); break;
    case token::kEndOfInput: item.kind = KeyItem::Kind::EndOfInput; break;
    case token::kSuspend: key(Key::Kind::Suspend); break;
    default:
      // The tokens were sorted out above. What remains is a typed character, unless it is a
      // control code that no token claims.
      if (t < 32 || t == 127) {
        why = "it holds an unknown key (" + std::to_string(t) + ")";
        return false;
      }
      key(Key::Kind::Char, t);
      break;
  }
  pos = at;
  return true;
}

bool NextReading(std::string_view readings, bool after_line, std::size_t& pos, ReadingItem& item, std::string& why) {
  if (pos >= readings.size()) {
    why = "the readings end early";
    return false;
  }
  std::size_t at = pos;
  item = ReadingItem{};
  item.after_line = after_line;
  if (after_line) {
    item.check = static_cast<std::uint8_t>(readings[at++]);
    // Zero is no valid check, so whatever fills in a reading after a line must not give one.
    if (item.check == 0) {
      why = "a reading's check is malformed";
      return false;
    }
  }
  std::uint64_t v = 0;
  for (int i = 0;; ++i) {
    // Four bytes carry 28 bits, up to 268435455; a reading that asks for a fifth is refused.
    if (i == 4 || at >= readings.size()) {
      why = "a reading is malformed or cut short";
      return false;
    }
    const auto b = static_cast<std::uint8_t>(readings[at++]);
    v |= static_cast<std::uint64_t>(b & 0x7FU) << (7 * i);
    if ((b & 0x80U) == 0) break;
  }
  const std::int64_t off = UnZigZag(v);
  // The same range that ReadingOff gives, so two different offs cannot stand for the same delta.
  if (off >= std::int64_t{kDayHundredths / 2U} || off < -std::int64_t{kDayHundredths / 2U}) {
    why = "a reading is off its time by half a day or more";
    return false;
  }
  item.off = static_cast<std::int32_t>(off);
  pos = at;
  return true;
}

// The two streams do not say how their readings were mixed. The replay learns that from the game,
// which takes from the line stream after an accepted line and from the other otherwise.
void PutReading(Record& r, const ReadingItem& item) {
  std::string& to = item.after_line ? r.line_readings : r.game_readings;
  if (item.after_line) to.push_back(static_cast<char>(item.check));
  PutVarint(to, ZigZag(item.off));
}


// The kind comes first and decides what follows; Same has nothing after it, since the stamp is the
// last one given for that path.
void PutAnswer(std::string& answers, const FileAnswer& a) {
  answers.push_back(static_cast<char>(a.kind));
  switch (a.kind) {
    case FileAnswer::Kind::Same: break;
    case FileAnswer::Kind::Failed: PutVarint(answers, static_cast<std::uint64_t>(a.error)); break;
    case FileAnswer::Kind::Stamp:
      PutVarint(answers, a.stamp.device);
      PutVarint(answers, a.stamp.inode);
      PutVarint(answers, a.stamp.size);
      // The times are signed and may lie before the epoch, so they are folded first; device, inode
      // and size go out as they are.
      PutVarint(answers, ZigZag(a.stamp.modified_ns));
      PutVarint(answers, ZigZag(a.stamp.changed_ns));
      answers.push_back(a.stamp.regular ? '\1' : '\0');
      break;
    case FileAnswer::Kind::Now: PutVarint(answers, ZigZag(a.now_step)); break;
  }
}

bool NextAnswer(std::string_view answers, std::size_t& pos, FileAnswer& a, std::string& why) {
  // The cursor is held to the end because substr throws when it starts beyond it; an empty rest
  // then fails in Byte as an ordinary fault.
  Reader in(answers.substr(std::min(pos, answers.size())));
  const std::size_t left = answers.size() - std::min(pos, answers.size());
  a = FileAnswer{};
  const std::uint8_t kind = in.Byte("a file's stamp");
  if (in.ok() && kind > 3) in.Fail("a file's stamp is of an unknown kind (" + std::to_string(kind) + ")");
  a.kind = static_cast<FileAnswer::Kind>(kind);
  if (in.ok() && a.kind == FileAnswer::Kind::Failed) {
    a.error = static_cast<int>(in.Number("error number", kErrorLimit));
    // Stat returns this number to the game, where 0 would mean success.
    if (in.ok() && a.error == 0) in.Fail("a failed stamp has no error number");
  } else if (in.ok() && a.kind == FileAnswer::Kind::Stamp) {
    a.stamp.device = in.Varint("a file's stamp");
    a.stamp.inode = in.Varint("a file's stamp");
    a.stamp.size = in.Varint("a file's stamp");
    a.stamp.modified_ns = UnZigZag(in.Varint("a file's stamp"));
    a.stamp.changed_ns = UnZigZag(in.Varint("a file's stamp"));
    const std::uint8_t regular = in.Byte("a file's stamp");
    if (in.ok() && regular > 1) in.Fail("a file's stamp is malformed");
    a.stamp.regular = regular == 1;
  } else if (in.ok() && a.kind == FileAnswer::Kind::Now) {
    a.now_step = UnZigZag(in.Varint("the stamps' clock"));
  }
  if (!in.ok()) {
    why = in.why();
    return false;
  }
  // The Reader counts from its own start, so pos moves by what it used up: 20 bytes left before
  // and 14 after make 6.
  pos += left - in.left();
  return true;
}

std::string EncodeRecord(const Record& r) {
  std::string out(kRecordMagic);
  PutVarint(out, r.format);
  PutString(out, r.game_version);
  PutString(out, r.build);
  out.push_back(static_cast<char>(r.clock));
  // The byte is the reverse of the flag: 0 for the default word files, 1 where the record brings
  // its own. Default files are not stored; StartingFiles takes them from the program.
  out.push_back(r.defaults ? '\0' : '\1');
  if (!r.defaults) {
    PutVarint(out, r.files.size());
    for (const StartFile& f : r.files) {
      PutString(out, f.name);
      PutString(out, f.bytes);
    }
  }
  PutString(out, r.keys);
  PutString(out, r.line_readings);
  PutString(out, r.game_readings);
  PutVarint(out, r.file_events.size());
  std::uint64_t last = 0;
  for (const FileEvent& e : r.file_events) {
    out.push_back(static_cast<char>(e.kind));
    // Events at calls 3, 7 and 8 are written as 3, 4 and 1. The calls must rise, as an unsigned
    // difference would wrap round otherwise.
    PutVarint(out, e.call - last);  // calls counted on from the event before
    last = e.call;
    // Events with contents do not write what call they belong to; DecodeRecord sets Open for them.
    if (e.kind == FileEvent::Kind::Failed) {
      out.push_back(static_cast<char>(e.what));
      PutVarint(out, static_cast<std::uint64_t>(e.error));
    } else {
      PutString(out, e.name);
      PutString(out, e.bytes);
    }
  }
  PutString(out, r.answers);
  PutVarint(out, r.raised.size());
  for (const Raised& e : r.raised) {
    PutVarint(out, e.ops);
    out.push_back(static_cast<char>(e.where));
    out.push_back(static_cast<char>(e.what));
    // An interrupt has no number, and a failure alone has a place; DecodeRecord decides by the
    // kind in the same way.
    if (e.what != Raised::What::Interrupt) PutVarint(out, static_cast<std::uint64_t>(e.number));
    if (e.what == Raised::What::Failure) PutString(out, e.location);
  }
  PutVarint(out, static_cast<std::uint64_t>(r.outcome.status));
  PutVarint(out, r.outcome.readings);
  PutHash(out, r.outcome.output);
  PutOptionalHash(out, r.outcome.memory);
  PutOptionalHash(out, r.outcome.dump);
  return out;
}

// Faults are gathered in the Reader, and reads after one are harmless, so ok() is asked where a
// value decides what comes next and once more before the Record is returned.
std::variant<Record, RecordRefusal> DecodeRecord(std::string_view bytes, std::string_view game_version) {
  auto refuse = [](const std::string& why) { return RecordRefusal{"this is not a record morv can replay: " + why}; };
  if (bytes.size() > kRecordLimit) return refuse("it is larger than " + std::to_string(kRecordLimit >> 20U) + " MiB");
  Reader in(bytes);
  Record r;
  in.Magic();
  const std::uint64_t format = in.Varint("the format number");
  // Asked before the format is compared, since a fault gives 0 and would be told as a record of
  // format 0.
  if (!in.ok()) return refuse(in.why());
  if (format != kRecordFormat) {
    return RecordRefusal{"this record is of format " + std::to_string(format) + "; this morv replays format " +
                         std::to_string(kRecordFormat) + " only"};
  }
  r.format = static_cast<std::uint32_t>(format);
  r.game_version = std::string(in.Bytes("the game version", kVersionLimit));
  if (in.ok() && !Printable(r.game_version)) in.Fail("its game version is malformed");
  if (!in.ok()) return refuse(in.why());
  // Compared before the rest is read, so a record from another version is told as such and not as
  // malformed.
  if (r.game_version != game_version) {
    return RecordRefusal{"this record was made by morv " + r.game_version + "; this is morv " +
                         std::string(game_version) + ", which replays only its own version's records"};
  }
  r.build = std::string(in.Bytes("the build", kBuildLimit));
  if (in.ok() && !Printable(r.build)) in.Fail("its build is malformed");
  const std::uint8_t clock = in.Byte("the clock kind");
  if (in.ok() && clock > 1) in.Fail("its clock kind is unknown (" + std::to_string(clock) + ")");
  r.clock = static_cast<ClockKind>(clock);
  const std::uint8_t start = in.Byte("the starting word files");
  if (in.ok() && start > 1) in.Fail("its starting word files are malformed");
  r.defaults = start == 0;
  if (in.ok() && !r.defaults) {
    const std::uint64_t n = in.Number("count of starting word files", kEditableWordFiles.size());
    for (std::uint64_t i = 0; i < n && in.ok(); ++i) {
      StartFile f;
      f.name = std::string(in.Bytes("a word file's name", 32));
      f.bytes = std::string(in.Bytes("a word file", kRecordLimit));
      if (!in.ok()) break;
      if (!IsStartingFileName(f.name)) {
        in.Fail("it names a word file that is none ('" + std::string(f.name.substr(0, 32)) + "')");
      }
      // StartingFiles keeps the first of two files with one name, so a second would be lost
      // without a word.
      for (const StartFile& before : r.files) {
        if (before.name == f.name) in.Fail("it holds the word file '" + f.name + "' twice");
      }
      r.files.push_back(std::move(f));
    }
  }
  r.keys = std::string(in.Bytes("the keys", kRecordLimit));
  if (in.ok()) {
    std::size_t pos = 0;
    KeyItem item;
    std::string why;
    bool ended = false;
    while (pos < r.keys.size()) {
      // An interrupt key or the end of input ends the game, so either has to be the last item.
      if (ended) {
        in.Fail("it holds keys past the end of the game");
        break;
      }
      if (!NextKeyItem(r.keys, pos, item, why)) {
        in.Fail(why);
        break;
      }
      ended = item.kind == KeyItem::Kind::EndOfInput ||
              (item.kind == KeyItem::Kind::Key && item.key.kind == Key::Kind::Interrupt);
    }
  }
  std::uint64_t readings = 0;
  r.line_readings = std::string(in.Bytes("the readings after lines", kRecordLimit));
  r.game_readings = std::string(in.Bytes("the readings", kRecordLimit));
  for (const bool after_line : {true, false}) {
    const std::string& stream = after_line ? r.line_readings : r.game_readings;
    ReadingItem item;
    std::string why;
    // Counts the readings of both streams together, for the comparison with the outcome's count
    // further down.
    for (std::size_t pos = 0; in.ok() && pos < stream.size(); ++readings) {
      if (!NextReading(stream, after_line, pos, item, why)) in.Fail(why);
    }
  }
  // The bound is loose, but nothing is set aside for the count: the loop stops when the bytes run
  // out.
  const std::uint64_t file_events = in.Number("count of file events", kRecordLimit);
  std::uint64_t call = 0;
  for (std::uint64_t i = 0; i < file_events && in.ok(); ++i) {
    FileEvent e;
    const std::uint8_t kind = in.Byte("a file event");
    const std::uint64_t step = in.Varint("a file event's call");
    if (!in.ok()) break;
    if (kind != 1 && kind != 2) {
      in.Fail("a file event is of an unknown kind (" + std::to_string(kind) + ")");
      break;
    }
    // The first event may be at call 0, where ReplayFileSystem starts counting; later ones must
    // move on, as it takes one event a call. Both numbers are at most 2^48, so their sum cannot
    // overflow.
    if ((i > 0 && step == 0) || step > (std::uint64_t{1} << 48U) || call + step > (std::uint64_t{1} << 48U)) {
      in.Fail("its file events are out of order");
      break;
    }
    call += step;
    e.kind = static_cast<FileEvent::Kind>(kind);
    e.call = call;
    if (e.kind == FileEvent::Kind::Failed) {
      const std::uint8_t what = in.Byte("a failed call");
      e.error = static_cast<int>(in.Number("error number", kErrorLimit));
      if (in.ok() && (what < 1 || what > static_cast<std::uint8_t>(FileCall::TakePermissions))) {
        in.Fail("a failed call is of an unknown kind (" + std::to_string(what) + ")");
      }
      if (in.ok() && e.error == 0) in.Fail("a failed call has no error number");
      e.what = static_cast<FileCall>(what);
    } else {
      // ReplayFileSystem::Next compares this with the call being made, so contents are given to an
      // Open and to no other call.
      e.what = FileCall::Open;
      e.name = std::string(in.Bytes("a file's name", 32));
      e.bytes = std::string(in.Bytes("a file's bytes", kRecordLimit));
      if (in.ok() && !IsRecordFileName(e.name)) {
        in.Fail("it names a file that is no word file ('" + e.name + "')");
      }
    }
    r.file_events.push_back(std::move(e));
  }
  r.answers = std::string(in.Bytes("the files' stamps", kRecordLimit));
  // Checks the form of the answers alone. They carry no paths, so a Same with no stamp before it
  // is found by Stat during the replay.
  for (std::size_t pos = 0; in.ok() && pos < r.answers.size();) {
    FileAnswer a;
    std::string why;
    if (!NextAnswer(r.answers, pos, a, why)) in.Fail(why);
  }
  const std::uint64_t raised = in.Number("count of interrupts", kRaisedLimit);
  std::uint64_t last_ops = 0;
  for (std::uint64_t i = 0; i < raised && in.ok(); ++i) {
    Raised e;
    e.ops = in.Number("an interrupt's place", std::uint64_t{1} << 48U);
    const std::uint8_t where = in.Byte("an interrupt's place");
    const std::uint8_t what = in.Byte("an interrupt's kind");
    if (!in.ok()) break;
    if (where > 2 || what < 1 || what > 3) {
      in.Fail("an interrupt is of an unknown kind");
      break;
    }
    // Equal places are allowed, as one entry may fall in a wait and the next in the operation
    // after it. The order matters because RaisedAt looks no further than the next entry.
    if (e.ops < last_ops) {
      in.Fail("its interrupts are out of order");
      break;
    }
    last_ops = e.ops;
    e.where = static_cast<Raised::Where>(where);
    e.what = static_cast<Raised::What>(what);
    if (e.what == Raised::What::Terminate) {
      e.number = static_cast<int>(in.Number("a signal number", kSignalLimit));
      // Number allows 0, but a termination has to name a signal from 1 up to the limit.
      if (in.ok() && e.number == 0) in.Fail("a signal has no number");
    } else if (e.what == Raised::What::Failure) {
      e.number = static_cast<int>(in.Number("an error number", kErrorLimit));
      e.location = std::string(in.Bytes("a failure's place", kLocationLimit));
      if (in.ok() && !Printable(e.location)) in.Fail("a failure's place is malformed");
    }
    r.raised.push_back(std::move(e));
  }
  r.outcome.status = static_cast<int>(in.Number("exit status", 255));
  r.outcome.readings = in.Varint("count of readings");
  // Playback::Finish takes a replay with fewer readings than this as ended early, so the count
  // must agree with what the streams hold.
  if (in.ok() && r.outcome.readings != readings) {
    in.Fail("it counts " + std::to_string(r.outcome.readings) + " readings and holds " + std::to_string(readings));
  }
  r.outcome.output = in.Hash("the output's checksum");
  r.outcome.memory = in.OptionalHash("the checksum of memory");
  r.outcome.dump = in.OptionalHash("the checksum of the dump");
  // Bytes after the last field are refused, so a record has to end exactly where its fields do.
  if (in.ok() && !in.at_end()) in.Fail("it goes on past its end");
  if (!in.ok()) return refuse(in.why());
  return r;
}

}  // namespace morv
