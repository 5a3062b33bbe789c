// The record's codec and its edges: what is written reads back the same, and
// every malformed, truncated, oversized or hostile record is refused with a
// message that says what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "record/compress.h"
#include "record/record.h"
#include "words/defaults.h"

namespace morv {
namespace {

// The decoder compares this with the version in the record, so the two must be equal for a record
// to be accepted. The refusal for another version quotes it.
constexpr std::string_view kVersion = "9.8.7";

// A record with something in every part.
Record Sample() {
  Record r;
  r.game_version = std::string(kVersion);
  r.build = "a test build";
  r.clock = ClockKind::Real;
  r.defaults = false;
  // The cases in kMalformed change the files, file events and interrupts by position and look up
  // "memory" in the bytes. Reordering or renaming the entries of this sample changes what those
  // cases spoil.
  r.files = {{"memory", "line one\r\nline two\r\n"}, {"actions", "shoot\r\n"}};
  // From midnight to noon, then a reading after a line, then the clock stepped back.
  PutReading(r, {false, 0, ReadingOff(kDayHundredths / 2U, 0)});
  // The first member puts this reading in the stream of line readings, where a check byte, here
  // 77, goes with the offset 3. The other two readings go to the game stream and have no check.
  PutReading(r, {true, 77, 3});
  PutReading(r, {false, 0, -1});
  KeyItem run;
  run.kind = KeyItem::Kind::Run;
  run.run = "hello there";
  PutKeyItem(r.keys, run);
  for (const Key k : {Key{Key::Kind::Char, 'x'}, Key{Key::Kind::Char, 200}, Key{Key::Kind::Erase, 0},
                      Key{Key::Kind::Clear, 0}, Key{Key::Kind::Up, 0}, Key{Key::Kind::Down, 0},
                      Key{Key::Kind::Enter, 0}}) {
    KeyItem key;
    key.key = k;
    PutKeyItem(r.keys, key);
  }
  // The end of input has to be the last key item, since a record with keys after it is refused.
  KeyItem end;
  end.kind = KeyItem::Kind::EndOfInput;
  PutKeyItem(r.keys, end);
  // File events must be in rising order of their call number, here 3 and then 40, and a failed
  // call needs an error number other than 0.
  r.file_events.push_back({FileEvent::Kind::Failed, 3, FileCall::Rename, 28, {}, {}});
  r.file_events.push_back({FileEvent::Kind::Content, 40, FileCall::Open, 0, "actions", "kick\r\n"});
  FileAnswer a;
  a.kind = FileAnswer::Kind::Stamp;
  a.stamp = FileStamp{3, 99, 120, -5, 1767225600000000000, true};
  PutAnswer(r.answers, a);
  a = FileAnswer{};
  PutAnswer(r.answers, a);  // the same again
  a.kind = FileAnswer::Kind::Now;
  // The step is negative so that the sign has to survive the encoding too.
  a.now_step = -2;
  PutAnswer(r.answers, a);
  a.kind = FileAnswer::Kind::Failed;
  a.error = 2;
  PutAnswer(r.answers, a);
  // The operation counts, 12 and then 13, must not go backwards, or the decoder refuses the
  // record.
  r.raised.push_back({12, Raised::Where::InWait, Raised::What::Terminate, 15, {}});
  r.raised.push_back({13, Raised::Where::InOp, Raised::What::Failure, 32, "Write (screen)"});
  r.outcome.status = 143;
  // This must equal the number of PutReading calls above. The decoder counts the readings it finds
  // and refuses a record that states another number.
  r.outcome.readings = 3;
  // The eight bytes all differ, so a lost, swapped or cut byte would change the value.
  r.outcome.output = 0x0123456789abcdefULL;
  // The memory value is set and the dump is left unset, so the sample has both a present and an
  // absent optional part.
  r.outcome.memory = 42;
  return r;
}

// An accepted record gives "(accepted)", which contains none of the expected refusal texts, so a
// test that searches for one fails and shows what happened.
std::string RefusalOf(std::string_view bytes) {
  auto d = DecodeRecord(bytes, kVersion);
  if (const auto* refused = std::get_if<RecordRefusal>(&d)) return refused->message;
  return "(accepted)";
}

TEST(RecordCodec, EveryPartReadsBackAsWritten) {
  const Record r = Sample();
  auto d = DecodeRecord(EncodeRecord(r), kVersion);
  // The message after << is evaluated only if the assertion fails. That matters, because std::get
  // would throw on a record that was accepted.
  ASSERT_TRUE(std::holds_alternative<Record>(d)) << std::get<RecordRefusal>(d).message;
  const Record& back = std::get<Record>(d);
  EXPECT_EQ(back.build, r.build);
  EXPECT_EQ(back.clock, ClockKind::Real);
  ASSERT_FALSE(back.defaults);
  ASSERT_EQ(back.files.size(), 2U);
  EXPECT_EQ(back.files[1].name, "actions");
  EXPECT_EQ(back.files[0].bytes, r.files[0].bytes);
  // Keys, readings and answers are compared as encoded bytes here. Reading them item by item
  // further down checks that the bytes also mean the right thing.
  EXPECT_EQ(back.keys, r.keys);
  EXPECT_EQ(back.line_readings, r.line_readings);
  EXPECT_EQ(back.game_readings, r.game_readings);
  ASSERT_EQ(back.file_events.size(), 2U);
  EXPECT_EQ(back.file_events[0].call, 3U);
  EXPECT_EQ(back.file_events[0].what, FileCall::Rename);
  EXPECT_EQ(back.file_events[0].error, 28);
  EXPECT_EQ(back.file_events[1].call, 40U);
  EXPECT_EQ(back.file_events[1].bytes, "kick\r\n");
  ASSERT_EQ(back.answers, r.answers);
  std::size_t at = 0;
  FileAnswer answer;
  std::string said;
  // NextAnswer moves the offset past the answer it read, so these calls must follow the order in
  // which Sample put them: stamp, same, time step, failure.
  ASSERT_TRUE(NextAnswer(back.answers, at, answer, said));
  EXPECT_EQ(answer.stamp, (FileStamp{3, 99, 120, -5, 1767225600000000000, true}));
  ASSERT_TRUE(NextAnswer(back.answers, at, answer, said));
  EXPECT_EQ(answer.kind, FileAnswer::Kind::Same);
  ASSERT_TRUE(NextAnswer(back.answers, at, answer, said));
  EXPECT_EQ(answer.now_step, -2);
  ASSERT_TRUE(NextAnswer(back.answers, at, answer, said));
  EXPECT_EQ(answer.error, 2);
  // The offset at the very end shows that the four answers used up all the bytes.
  EXPECT_EQ(at, back.answers.size());
  ASSERT_EQ(back.raised.size(), 2U);
  EXPECT_EQ(back.raised[0].where, Raised::Where::InWait);
  EXPECT_EQ(back.raised[0].number, 15);
  EXPECT_EQ(back.raised[1].location, "Write (screen)");
  EXPECT_EQ(back.outcome.status, 143);
  EXPECT_EQ(back.outcome.output, r.outcome.output);
  EXPECT_EQ(back.outcome.memory, std::optional<std::uint64_t>(42));
  // An absent part must come back as absent, not as 0.
  EXPECT_FALSE(back.outcome.dump.has_value());

  // The keys and readings, item by item.
  std::size_t pos = 0;
  KeyItem item;
  std::string why;
  ASSERT_TRUE(NextKeyItem(back.keys, pos, item, why));
  EXPECT_EQ(item.run, "hello there");
  ASSERT_TRUE(NextKeyItem(back.keys, pos, item, why));
  EXPECT_EQ(item.key, (Key{Key::Kind::Char, 'x'}));
  ASSERT_TRUE(NextKeyItem(back.keys, pos, item, why));
  // 200 lies above ASCII, so a byte wrongly taken as a signed char would come back as another key.
  EXPECT_EQ(item.key, (Key{Key::Kind::Char, 200}));
  ReadingItem reading;
  pos = 0;
  ASSERT_TRUE(NextReading(back.game_readings, false, pos, reading, why));
  // Noon is exactly half a day off a forecast of 0. Offsets stop just below +day/2, so it is kept
  // as -day/2, and ReadingDelta must turn that back into +day/2.
  EXPECT_EQ(ReadingDelta(reading.off, 0), kDayHundredths / 2U);
  ASSERT_TRUE(NextReading(back.game_readings, false, pos, reading, why));
  EXPECT_EQ(reading.off, -1);
  EXPECT_EQ(pos, back.game_readings.size());
  // The line readings are a stream of their own, so the position starts again at 0.
  pos = 0;
  ASSERT_TRUE(NextReading(back.line_readings, true, pos, reading, why));
  EXPECT_EQ(reading.check, 77);
  EXPECT_EQ(reading.off, 3);
}

// Keys read back as they were taken, runs kept apart from the keys and runs
// around them.
TEST(RecordCodec, KeysReadBackItemByItem) {
  auto run = [](std::string_view keys) {
    KeyItem i;
    i.kind = KeyItem::Kind::Run;
    i.run = keys;
    return i;
  };
  // The kind isn't set here: a new KeyItem is a key until told otherwise.
  auto key = [](Key::Kind k, std::uint8_t ch = 0) {
    KeyItem i;
    i.key = Key{k, ch};
    return i;
  };
  KeyItem end;
  end.kind = KeyItem::Kind::EndOfInput;
  // A run of the full permitted length must still be accepted; the malformed cases below try one
  // that is longer than a line.
  const std::string line(kRunLimit, 'w');
  // A printable key taken singly right after a run is the hard case. "abc" as a run and then the
  // key "d" must not come back as the run "abcd", and two runs side by side must not merge.
  const std::vector<std::vector<KeyItem>> cases = {
      {run("abc"), key(Key::Kind::Enter)},
      {run("abc"), key(Key::Kind::Char, 'd'), key(Key::Kind::Char, 'e'), run("f")},
      {run("abc"), run("def"), key(Key::Kind::Char, 233), run("g"), key(Key::Kind::Char, ' ')},
      {key(Key::Kind::Char, 'a'), run("b"), key(Key::Kind::Suspend), key(Key::Kind::Char, 'c')},
      {run(line), key(Key::Kind::Char, 'x'), run(line), key(Key::Kind::Interrupt)},
      {key(Key::Kind::Erase), key(Key::Kind::Clear), key(Key::Kind::Up), key(Key::Kind::Down), end},
  };
  for (const auto& items : cases) {
    std::string keys;
    for (const KeyItem& i : items) PutKeyItem(keys, i);
    std::size_t pos = 0;
    std::string why;
    for (const KeyItem& want : items) {
      KeyItem got;
      ASSERT_TRUE(NextKeyItem(keys, pos, got, why)) << why;
      EXPECT_EQ(got.kind, want.kind);
      EXPECT_EQ(got.run, want.run);
      // The key member is compared only for key items, as it has no meaning for a run or the end
      // of input.
      if (want.kind == KeyItem::Kind::Key) {
        EXPECT_EQ(got.key, want.key);
      }
    }
    EXPECT_EQ(pos, keys.size());
  }
}

// A reading is kept as how far it is off its forecast, the short way round
// the day: every delta comes back, over midnight too.
TEST(RecordCodec, ReadingsComeBackFromTheirForecasts) {
  const std::uint32_t day = kDayHundredths;
  // The pairs sit at the edges of the short way round. {3, 5} is -2; {0, day - 1} is +1 because it
  // crosses midnight; {day / 2, 0} is equally far both ways and must come out as -day/2.
  const std::uint32_t pairs[][2] = {{0, 0},       {5, 3},   {3, 5},         {0, day - 1},   {day - 1, 0},
                                    {day / 2, 0}, {0, day / 2}, {day / 2 + 1, 0}, {123456, 7654321}};
  for (const auto& [delta, expected] : pairs) {
    // An offset lies from -day/2 up to but not including +day/2, so there is just one offset for
    // each pair of delta and forecast.
    const std::int32_t off = ReadingOff(delta, expected);
    EXPECT_LT(off, static_cast<std::int32_t>(day / 2)) << delta << " " << expected;
    EXPECT_GE(off, -static_cast<std::int32_t>(day / 2)) << delta << " " << expected;
    EXPECT_EQ(ReadingDelta(off, expected), delta) << delta << " " << expected;
  }
  EXPECT_EQ(ReadingOff(0, day - 1), 1);
  EXPECT_EQ(ReadingOff(day - 1, 0), -1);
  // The forecast: pauses, a wait for the next hundredth, and a second a line on the virtual clock only.
  const ReadingForecast f{2225, true, 2};
  // The 2225 ms of pauses give 222 whole hundredths, the rest being dropped. The wait adds 1 and
  // two lines add 2 * 100, which makes 423. The real clock leaves out the time for the lines and
  // gets 223.
  EXPECT_EQ(f.Delta(ClockKind::Virtual), 222U + 1U + 200U);
  EXPECT_EQ(f.Delta(ClockKind::Real), 223U);
}

TEST(RecordCodec, DefaultsCarryNoFiles) {
  Record r = Sample();
  // The files stay in the record and only the flag changes, so it is the encoder that must leave
  // them out.
  r.defaults = true;
  const std::string bytes = EncodeRecord(r);
  auto d = DecodeRecord(bytes, kVersion);
  ASSERT_TRUE(std::holds_alternative<Record>(d));
  EXPECT_TRUE(std::get<Record>(d).defaults);
  EXPECT_TRUE(std::get<Record>(d).files.empty());
  // The encoded bytes aren't compressed yet, so text from a word file would be found here if it
  // had been written.
  EXPECT_EQ(bytes.find("line one"), std::string::npos);
}

// Every shorter piece of a record is refused, and said to end early.
TEST(RecordCodec, EveryTruncationIsRefused) {
  // The loop stops one short of the full length, since the whole record is valid. Length 0 is
  // included.
  const std::string bytes = EncodeRecord(Sample());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    const std::string why = RefusalOf(bytes.substr(0, n));
    EXPECT_NE(why, "(accepted)") << n;
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with the phrase.
    EXPECT_EQ(why.rfind("this is not a record morv can replay: ", 0), 0U) << why;
  }
}

// One field of an otherwise good record made wrong, and what the refusal says.
struct Malformed {
  const char* name;
  // On the record before it is encoded, then on its bytes.
  void (*spoil)(Record& r, std::string& bytes);
  // Part of the expected refusal. A record refused for some other reason doesn't contain it, so
  // the case fails.
  const char* said;
  // False spoils the record and lets the encoder write the wrong value. True spoils the finished
  // bytes, for damage that the encoder itself wouldn't produce, such as a false length.
  bool on_bytes = false;
};

// Each row breaks one rule and leaves the rest of the sample valid, so the refusal must come from
// the check the row is about. Where one change would upset a second rule, the row repairs that as
// well.
const Malformed kMalformed[] = {
    {"not a record", [](Record&, std::string& b) { b = "hello, world"; }, "does not begin as a morv record", true},
    {"empty", [](Record&, std::string& b) { b.clear(); }, "does not begin as a morv record", true},
    {"another format", [](Record& r, std::string&) { r.format = 3; }, "format 3; this morv replays format 2 only"},
    {"the format before", [](Record& r, std::string&) { r.format = 1; }, "format 1; this morv replays format 2 only"},
    {"another version", [](Record& r, std::string&) { r.game_version = "0.1.0"; },
     "made by morv 0.1.0; this is morv 9.8.7"},
    {"unknown clock", [](Record& r, std::string&) { r.clock = static_cast<ClockKind>(7); }, "clock kind is unknown"},
    {"a file that is no word file", [](Record& r, std::string&) { r.files[0].name = "../../etc/passwd"; },
     "names a word file that is none"},
    {"a word file twice", [](Record& r, std::string&) { r.files[1].name = "memory"; }, "'memory' twice"},
    {"too many files", [](Record& r, std::string&) { r.files.resize(7, {"bird", ""}); }, "out of range"},
    {"an unknown key", [](Record& r, std::string&) { r.keys.insert(0, 1, '\x1f'); }, "unknown key (31)"},
    {"the key 127", [](Record& r, std::string&) { r.keys.insert(0, 1, '\x7f'); }, "unknown key (127)"},
    {"keys past the end", [](Record& r, std::string&) { r.keys += "ab"; }, "past the end of the game"},
    {"keys past an interrupt", [](Record& r, std::string&) {
       // The end of input is one byte and is taken off first. Otherwise keys would follow the
       // interrupt and the end mark both, and the case couldn't tell them apart.
       r.keys.resize(r.keys.size() - 1);
       r.keys += "\x08x";
     }, "past the end of the game"},
    {"an empty run", [](Record& r, std::string&) { r.keys.insert(0, "\x02\x05"); }, "run of typed keys is empty"},
    {"a run at the very end", [](Record& r, std::string&) {
       // The end mark goes, so that the start of the run is the last byte and nothing follows it.
       r.keys.resize(r.keys.size() - 1);
       r.keys += "\x02";
     }, "run of typed keys is empty"},
    {"a run longer than a line", [](Record& r, std::string&) { r.keys.insert(0, "\x02" + std::string(127, 'a')); },
     "longer than a line (127)"},
    {"a run's end where no run is", [](Record& r, std::string&) { r.keys.insert(0, "\x05\x01x"); }, "unknown key (1)"},
    {"a run's end before no printable key", [](Record& r, std::string&) { r.keys.insert(0, "\x02" "a\x01\x05"); },
     "unknown key (1)"},
    {"a reading half a day off", [](Record& r, std::string&) {
       PutVarint(r.game_readings, kDayHundredths);  // zigzag: +day/2
       // The count is raised with the added reading, so the wrong offset is the only thing amiss.
       ++r.outcome.readings;
     }, "half a day or more"},
    {"an endless reading", [](Record& r, std::string&) { r.game_readings.insert(0, "\xff\xff\xff\xff\x01"); },
     "malformed or cut short"},
    {"a reading cut short", [](Record& r, std::string&) { r.game_readings += "\x80"; }, "malformed or cut short"},
    {"a check without its reading", [](Record& r, std::string&) { r.line_readings += "\x05"; },
     "malformed or cut short"},
    {"a check of 0", [](Record& r, std::string&) { r.line_readings.insert(0, std::string("\x00\x00", 2)); },
     "check is malformed"},
    {"readings miscounted", [](Record& r, std::string&) { r.outcome.readings = 99; },
     "counts 99 readings and holds 3"},
    {"file events out of order", [](Record& r, std::string&) { r.file_events[1].call = 3; }, "out of order"},
    {"a failure without an error", [](Record& r, std::string&) { r.file_events[0].error = 0; }, "no error number"},
    {"an absurd error number", [](Record& r, std::string&) { r.file_events[0].error = 1 << 20; }, "out of range"},
    {"a file call's error past the last", [](Record& r, std::string&) { r.file_events[0].error = 134; }, "out of range"},
    {"a failure's error past the last", [](Record& r, std::string&) { r.raised[1].number = 300; }, "out of range"},
    {"an unknown file call", [](Record& r, std::string&) { r.file_events[0].what = static_cast<FileCall>(99); },
     "unknown kind (99)"},
    {"content of no word file", [](Record& r, std::string&) { r.file_events[1].name = "/tmp/x"; },
     "no word file ('/tmp/x')"},
    {"a stamp of an unknown kind", [](Record& r, std::string&) { r.answers += "\x07"; }, "unknown kind (7)"},
    {"a stamp cut short", [](Record& r, std::string&) { r.answers += "\x02\x01\x02"; }, "in the middle of a file's stamp"},
    {"a failed stamp without an error", [](Record& r, std::string&) { r.answers += std::string("\x01\x00", 2); },
     "no error number"},
    {"interrupts out of order", [](Record& r, std::string&) { r.raised[1].ops = 2; }, "out of order"},
    {"too many interrupts", [](Record& r, std::string&) { r.raised.resize(9, r.raised[1]); }, "out of range"},
    {"a signal past the last", [](Record& r, std::string&) { r.raised[0].number = 65; }, "out of range"},
    {"a status past 255", [](Record& r, std::string&) { r.outcome.status = 300; }, "out of range"},
    {"bytes past the end", [](Record&, std::string& b) { b += "x"; }, "goes on past its end", true},
    {"a file that claims a gigabyte", [](Record& r, std::string& b) {
       // The length of memory's bytes, rewritten as a huge one.
       const std::string name = std::string("\x06") + "memory";
       // The length byte 6 in front of the name makes the search find the file's entry and not the
       // same letters elsewhere. The position after the name is where the length of its contents
       // begins.
       const std::size_t at = b.find(name) + name.size();
       std::string huge;
       PutVarint(huge, std::uint64_t{1} << 30U);
       // One byte is replaced because memory holds 20 bytes here, and a length below 128 takes a
       // single byte. With longer contents in Sample this would leave part of the former length
       // behind.
       b.replace(at, 1, huge);
       (void)r;
     }, "its word file claims 1073741824 bytes, more than", true},
    {"a game version that claims too much", [](Record& r, std::string& b) {
       // The version's length byte, one past what any version may take.
       b[b.find(r.game_version) - 1] = static_cast<char>(65);
     }, "its game version claims 65 bytes, more than 64", true},
};

TEST(RecordCodec, MalformedRecordsAreRefusedSayingWhy) {
  for (const Malformed& m : kMalformed) {
    Record r = Sample();
    std::string bytes;
    if (!m.on_bytes) m.spoil(r, bytes);
    // Encoding comes between the two calls to spoil. It overwrites bytes, so damage to them has to
    // wait until after it.
    bytes = EncodeRecord(r);
    if (m.on_bytes) m.spoil(r, bytes);
    EXPECT_NE(RefusalOf(bytes).find(m.said), std::string::npos) << m.name << ": " << RefusalOf(bytes);
  }
}

TEST(RecordCodec, ARecordPastTheLimitIsRefusedUnread) {
  std::string huge(kRecordLimit + 1, 'x');
  // The opening bytes are made right so that the record passes as morv's. The rest is filler that
  // wouldn't decode, so a refusal about the size shows that the size is tested before the
  // contents.
  huge.replace(0, kRecordMagic.size(), kRecordMagic);
  EXPECT_NE(RefusalOf(huge).find("larger than 16 MiB"), std::string::npos);
}

// A check of 0 in a record is refused as malformed, so a checksum that produced 0 would make a
// record that can't be read back.
TEST(RecordCodec, ChecksumBytesAreNeverZero) {
  Checksum c;
  for (int i = 0; i < 5000; ++i) {
    // The cast wraps i round, so every byte value is added many times, and the check is tested
    // after each step.
    c.Add(static_cast<char>(i));
    EXPECT_NE(c.Check(), 0);
  }
  EXPECT_NE(Checksum::Of("a"), Checksum::Of("b"));
  // A zero byte must count: empty text and a single NUL have to give different checksums.
  EXPECT_NE(Checksum::Of(""), Checksum::Of(std::string(1, '\0')));
}

TEST(RecordText, BytesOfEveryLengthComeBack) {
  std::string bytes;
  // Lengths 0 to 39 cover the three possible remainders of a division by 3, which decide how the
  // last characters of the text are formed.
  for (int n = 0; n < 40; ++n) {
    const std::string text = ToTextForm(bytes);
    // This is four thirds of the length, rounded up, without padding: 1 byte gives 2 characters, 2
    // give 3, and 3 give 4.
    EXPECT_EQ(text.size(), (bytes.size() * 4 + 2) / 3);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(FromTextForm(text), std::optional<std::string>(bytes));
    bytes.push_back(static_cast<char>(n * 37 + 251));
  }
  // The bits 11111011 11111111 split into 62, 63 and, filled up with two zero bits, 60. These are
  // "-", "_" and "8", so both characters special to this alphabet appear.
  EXPECT_EQ(ToTextForm("\xfb\xff"), "-_8");
}

// Padding, "+", "/" and spaces are outside the alphabet. Lengths 1 and 5 leave a lone character,
// too few bits for a byte. In "AB" and "AAB" the last character has bits set that belong to no
// byte, so accepting them would give the same bytes a second spelling.
TEST(RecordText, TextThatNoRecordWritesIsRefused) {
  for (const char* bad : {"abc=", "ab+c", "ab/c", "a", "abcde", "ab c", "AB", "AAB"}) {
    EXPECT_FALSE(FromTextForm(bad).has_value()) << bad;
  }
}

TEST(RecordCompression, UnpacksWhatItPacked) {
  // The long run of one letter makes the tenfold shrinking checked below certain, however little
  // the record itself compresses.
  const std::string raw = EncodeRecord(Sample()) + std::string(100000, 'a');
  const auto packed = Compress(raw);
  ASSERT_TRUE(packed.has_value());
  EXPECT_LT(packed->size(), raw.size() / 10);
  std::string why;
  EXPECT_EQ(Decompress(*packed, kRecordLimit, why), std::optional<std::string>(raw));
}

TEST(RecordCompression, DamagedStreamsAreRefusedSayingWhy) {
  std::string raw;
  // The numbers jump about, so the text doesn't shrink to a few bytes and the stream has a real
  // middle to damage. The product stays within int: i ends near 41,000, and 41,000 * 7919 is about
  // 325 million.
  for (int i = 0; raw.size() < 200000; ++i) raw += std::to_string(i * 7919 % 10007) + " ";
  const auto packed = Compress(raw);
  ASSERT_TRUE(packed.has_value());
  struct Case {
    std::string bytes;
    std::size_t limit;
    const char* said;
  };
  std::string flipped = *packed;
  // The change is made halfway, so the start and end of the stream stay intact and the damage has
  // to be noticed while unpacking or checking the contents.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
  // The last case is an undamaged stream. It is refused because its 200,000 bytes and more exceed
  // the limit of 100,000 given to that call.
  const Case cases[] = {
      {packed->substr(0, packed->size() - 3), kRecordLimit, "cut short"},
      {packed->substr(0, 2), kRecordLimit, "cut short"},
      {*packed + "more", kRecordLimit, "past its end"},
      {"not deflate at all", kRecordLimit, "damaged"},
      {flipped, kRecordLimit, "damaged"},
      // A small stream that unpacks to more than a record may hold.
      {*packed, 100000, "unpacks to more than"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(Decompress(c.bytes, c.limit, why).has_value()) << c.said;
    EXPECT_NE(why.find(c.said), std::string::npos) << c.said << ": " << why;
  }
}

TEST(RecordFile, TheBinaryFileALinkAndItsTextAreAllRead) {
  const auto packed = Compress(EncodeRecord(Sample()));
  ASSERT_TRUE(packed.has_value());
  const std::string text = ToTextForm(*packed);
  for (const std::string& given : {*packed, text, "  " + text + "\n", "https://example.org/morv/#r=" + text + "\r\n"}) {
    std::string why;
    // The result is the packed bytes, not yet unpacked or decoded. White space around the text and
    // everything up to "#r=" in a link are dropped first.
    EXPECT_EQ(RecordBytesOf(given, why), std::optional<std::string>(*packed)) << given.substr(0, 40);
  }
  std::string why;
  // White space alone counts as empty and gets its own message.
  EXPECT_FALSE(RecordBytesOf("  \n", why).has_value());
  EXPECT_EQ(why, "it is empty");
  // The mark "#r=" alone isn't enough: the space and the "!" after it aren't in the text form's
  // alphabet, so the input is refused.
  EXPECT_FALSE(RecordBytesOf("#r=not base64!", why).has_value());
  EXPECT_EQ(why, "it is neither a record file nor a record's link");
}

}  // namespace
}  // namespace morv
