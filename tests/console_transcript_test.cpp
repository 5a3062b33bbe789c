// The transcript: an output sink beside the console's own that keeps a record
// of the run in the plain console's form, whichever console is showing it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/backends/plain.h"
#include "console/transcript.h"

namespace morv {
namespace {

constexpr std::uint32_t kNoon = 12U * 3600U * 1000U;

Key Ch(char c) { return Key{Key::Kind::Char, static_cast<std::uint8_t>(c)}; }
const Key kErase{Key::Kind::Erase, 0};
const Key kClear{Key::Kind::Clear, 0};
const Key kEnter{Key::Kind::Enter, 0};

void Type(std::vector<Key>& keys, std::string_view text) {
  for (char c : text) keys.push_back(Ch(c));
}

// What a console that shows only the screen is sent, as the raw events.
class RawEvents final : public OutputSink {
 public:
  void Text(std::string_view bytes) override { wrote.append(bytes); }
  void LineEnd() override { ++line_ends; }
  void LineAccepted(std::string_view line) override { accepted.emplace_back(line); }
  std::string wrote;
  int line_ends = 0;
  std::vector<std::string> accepted;
};

// A console that shows only the screen, as the terminal does: it writes no
// text stream of its own and takes keys, not bytes.
class ScreenOnlyBackend final : public Backend {
 public:
  explicit ScreenOnlyBackend(std::vector<Key> keys) : keys_(std::move(keys)) {}

  OutputSink* Output() override { return &events; }
  void Show() override { ++shows; }
  Key NextKey() override {
    if (before_key) before_key();
    if (next_ == keys_.size()) throw EndOfInput{};
    return keys_[next_++];
  }
  void WaitUntil(SteadyTime /*deadline*/) override { ++waits; }
  void Stop() override { ++stops; }

  std::function<void()> before_key;
  RawEvents events;
  int shows = 0;
  int waits = 0;
  int stops = 0;

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// A record that fails: every write is refused with the given error number.
class FullDisk final : public ByteSink {
 public:
  explicit FullDisk(int error_number) : error_number_(error_number) {}
  void Write(std::string_view /*bytes*/) override {
    ++attempts;
    throw IoError{error_number_, "Write (transcript)"};
  }
  int attempts = 0;

 private:
  int error_number_;
};

// One piece of a run that uses every console operation: text with bytes that
// are no printable ASCII, screen control, a line edited while typed, a number
// read after a line without a word, the acid flash, a typed high byte.
void PlayScript(Console& con) {
  con.Write(std::string("\x01 caf\x82", 6));
  con.WriteLine("!");
  con.SetTextColor(14);
  con.SetTextBackground(4);
  con.ClearScreen();
  con.GotoXY(10, 5);
  con.Write("name? ");
  Str255 line;
  con.ReadLine(line);
  con.Pause(500);
  con.Write("> ");
  const auto n = con.ReadNumber();
  ASSERT_TRUE(n.has_value());
  con.WriteNumber(*n);
  con.WriteLine();
  con.AcidFlash(10, 20);
  con.Write("> ");
  con.ReadLine(line);
  con.Write("tab\tbell\a");
  con.WriteLine();
}

// The same typing, as bytes for the plain console and as keys for the other.
const std::string kTypedBytes = "helo\x08lo\n   \n42 rest\nx\x1b\xC3\xA9\n";

std::vector<Key> TypedKeys() {
  std::vector<Key> keys;
  Type(keys, "helo");
  keys.push_back(kErase);
  Type(keys, "lo");
  keys.push_back(kEnter);
  Type(keys, "   ");
  keys.push_back(kEnter);
  Type(keys, "42 rest");
  keys.push_back(kEnter);
  keys.push_back(Ch('x'));
  keys.push_back(kClear);
  keys.push_back(Key{Key::Kind::Char, 0x82});
  keys.push_back(kEnter);
  return keys;
}

// Byte 1 is the smiling face U+263A, 0x82 is e acute U+00E9, the tab is the
// circle U+25CB; the bell goes as itself. Each accepted line follows its
// prompt, then "\n"; the line without a word is echoed too. Colours, the
// clearing, the cursor move and the flash leave nothing.
const std::string kExpected =
    "\xE2\x98\xBA caf\xC3\xA9!\n"
    "name? hello\n"
    ">    \n"
    "42 rest\n"
    "42\n"
    "> \xC3\xA9\n"
    "tab\xE2\x97\x8B" "bell\a\n";

TEST(Transcript, OnThePlainConsoleItIsExactlyWhatStandardOutputGets) {
  StringSource in(kTypedBytes);
  StringSink out;
  StringSink record;
  PlainBackend plain(in, out);
  Transcript recorded(record);
  VirtualClock clock(kNoon);
  Console con(plain, clock, {&recorded});
  PlayScript(con);
  con.Stop();
  EXPECT_EQ(out.data(), kExpected);
  EXPECT_EQ(record.data(), out.data());
  EXPECT_EQ(recorded.error_number(), 0);
}

TEST(Transcript, OnAScreenOnlyConsoleItStillRecordsWhatWasShownAndTyped) {
  ScreenOnlyBackend screen(TypedKeys());
  StringSink record;
  Transcript recorded(record);
  VirtualClock clock(kNoon);
  Console con(screen, clock, {&recorded});
  PlayScript(con);
  con.Stop();
  EXPECT_EQ(record.data(), kExpected);

  // Every event reached the console's own output unchanged: raw bytes, not their glyphs.
  EXPECT_NE(screen.events.wrote.find(std::string("\x01 caf\x82", 6)), std::string::npos);
  EXPECT_NE(screen.events.wrote.find("tab\tbell\a"), std::string::npos);
  EXPECT_EQ(screen.events.line_ends, 3);
  EXPECT_EQ(screen.events.accepted, (std::vector<std::string>{"hello", "   ", "42 rest", "\x82"}));
  EXPECT_GT(screen.shows, 0);
  EXPECT_GT(screen.waits, 0);  // the pauses went to the real console's wait
  EXPECT_EQ(screen.stops, 1);
}

TEST(Transcript, EverythingShownIsInTheFileWhileTheGameWaitsForAKey) {
  ScreenOnlyBackend screen(TypedKeys());
  StringSink record;
  Transcript recorded(record);
  std::vector<std::string> at_each_key;
  screen.before_key = [&] { at_each_key.push_back(record.data()); };
  VirtualClock clock(kNoon);
  Console con(screen, clock, {&recorded});
  PlayScript(con);
  ASSERT_FALSE(at_each_key.empty());
  // The first key is asked for with the prompt already recorded...
  EXPECT_EQ(at_each_key.front(), "\xE2\x98\xBA caf\xC3\xA9!\nname? ");
  // ...and the last one with all but the last line and what follows it.
  EXPECT_EQ(at_each_key.back(), kExpected.substr(0, kExpected.find("\xC3\xA9\ntab")));
}

TEST(Transcript, TheStopWritesWhatWasNeverShownAndASecondStopAddsNothing) {
  ScreenOnlyBackend screen({});
  StringSink record;
  Transcript recorded(record);
  VirtualClock clock(kNoon);
  Console con(screen, clock, {&recorded});
  con.WriteLine("shown");
  con.Show();
  con.Write("bye");
  EXPECT_EQ(record.data(), "shown\n");
  con.Stop();
  con.Stop();
  EXPECT_EQ(record.data(), "shown\nbye");
  EXPECT_EQ(screen.stops, 2);
}

// The program's way out after Ctrl-C in the middle of a line: the mark, then the stop.
TEST(Transcript, AnInterruptIsRecordedAsItsMark) {
  std::vector<Key> keys;
  Type(keys, "bob");
  keys.push_back(kEnter);
  Type(keys, "half a li");
  ScreenOnlyBackend screen(keys);
  StringSink record;
  Transcript recorded(record);
  VirtualClock clock(kNoon);
  Console con(screen, clock, {&recorded});
  int reads = 0;
  screen.before_key = [&] {
    if (++reads == 4 + 9 + 1) throw Interrupted{};
  };
  Str255 line;
  EXPECT_THROW(
      {
        con.Write("> ");
        con.ReadLine(line);
        con.Write("> ");
        con.ReadLine(line);
      },
      Interrupted);
  con.WriteInterruptMark();
  con.Stop();
  // The half-typed line was never accepted: only the screen had it.
  EXPECT_EQ(record.data(), "> bob\n> ^C\n");
}

TEST(Transcript, AFailingFileStopsTheRecordButNotTheGame) {
  ScreenOnlyBackend screen({});
  FullDisk disk(28);
  Transcript recorded(disk);
  VirtualClock clock(kNoon);
  Console con(screen, clock, {&recorded});
  con.WriteLine("first");
  EXPECT_NO_THROW(con.Show());
  con.WriteLine("second");
  EXPECT_NO_THROW(con.Pause(10));
  EXPECT_NO_THROW(con.Stop());
  EXPECT_EQ(recorded.error_number(), 28);
  EXPECT_EQ(disk.attempts, 1);  // nothing more is tried once it has failed
  EXPECT_EQ(screen.events.wrote, "firstsecond");
  EXPECT_EQ(screen.events.line_ends, 2);
  EXPECT_EQ(screen.stops, 1);
}

// The record is also written when it has grown large at a moment nobody
// waits (a pause that takes no time): a failure found there stops the record
// as well, not the game.
TEST(Transcript, AFailingFileFoundWhenTheRecordIsLargeStopsTheRecordButNotTheGame) {
  ScreenOnlyBackend screen({});
  FullDisk disk(28);
  Transcript recorded(disk);
  VirtualClock clock(kNoon);
  Console con(screen, clock, {&recorded});
  con.Write(std::string(PlainText::kHeldAtMost, 'x'));
  EXPECT_NO_THROW(con.Pause(0));
  EXPECT_EQ(disk.attempts, 1);
  EXPECT_EQ(recorded.error_number(), 28);
  EXPECT_NO_THROW(con.Stop());
  EXPECT_EQ(disk.attempts, 1);
}

}  // namespace
}  // namespace morv
