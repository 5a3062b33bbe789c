// The key layer: what each character means, the terminal's control sequences,
// the Escape timeout from both sides, and the rule that a signal from outside
// wins over keys typed ahead.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "console/codepage.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/screen.h"
#include "console/keys.h"
#include "console/backends/plain.h"
#include "console/signals.h"

namespace morv {
namespace {

using namespace std::chrono_literals;
using Source = KeyDecoder::Source;

// Keys as a readable string: printable ASCII as itself, other bytes as \xNN,
// the other keys by name in angle brackets.
std::string Show(const Key& k) {
  switch (k.kind) {
    case Key::Kind::Char:
      if (k.ch >= 0x20 && k.ch <= 0x7E) return std::string(1, static_cast<char>(k.ch));
      {
        static const char* hex = "0123456789ABCDEF";
        return std::string("\\x") + hex[k.ch >> 4] + hex[k.ch & 15];
      }
    case Key::Kind::Erase:
      return "<erase>";
    case Key::Kind::Clear:
      return "<clear>";
    case Key::Kind::Enter:
      return "<enter>";
    case Key::Kind::Up:
      return "<up>";
    case Key::Kind::Down:
      return "<down>";
    case Key::Kind::Interrupt:
      return "<intr>";
    case Key::Kind::Suspend:
      return "<suspend>";
  }
  return "<?>";
}

std::string Show(const Keys& keys) {
  std::string s;
  for (const Key& k : keys) s += Show(k);
  return s;
}

// Feeds every byte, then lets the Escape delay pass.
std::string Decode(std::string_view bytes, Source source = Source::Terminal) {
  KeyDecoder dec(source);
  std::string s;
  for (char c : bytes) s += Show(dec.Feed(static_cast<std::uint8_t>(c)));
  s += Show(dec.TimePassed(KeyDecoder::kEscapeDelay));
  return s;
}

TEST(KeyOfCharacter, TypedCharactersAndControlKeys) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {'a', "a"}, {' ', " "}, {'~', "~"},
      {'\r', "<enter>"}, {'\n', "<enter>"},
      {127, "<erase>"},  // Backspace on most terminals
      {8, "<erase>"},    // Backspace on some, and Ctrl-H
      {19, "<erase>"},   // Ctrl-S
      {1, "<clear>"},    // Ctrl-A
      {27, "<clear>"},
      {3, ""}, {26, ""}, {0, ""}, {9, ""}, {2, ""}, {31, ""},  // Ctrl-C, Ctrl-Z, NUL, Tab, Ctrl-B, US: no key
      {0x85, ""}, {0x9B, ""},  // C1 controls
      // Characters whose glyph is a byte 128..255 become that byte.
      {0xE9, "\\x82"}, {0xC7, "\\x80"}, {0x2591, "\\xB0"}, {0x2261, "\\xF0"}, {0xDF, "\\xE1"},
      {0xA0, "\\xFF"}, {0x192, "\\x9F"}, {0xE8, "\\x8A"},
      // Characters without such a byte are dropped, the glyphs of control bytes too.
      {0x263A, ""},  // ☺, the glyph of byte 1
      {0x2302, ""},  // ⌂, the glyph of byte 127
      {0x20AC, ""},  // €
      {0x1F600, ""},
  };
  for (const auto& [cp, want] : cases) {
    const auto key = KeyOfCharacter(cp);
    EXPECT_EQ(key ? Show(*key) : "", want) << "code point " << static_cast<std::uint32_t>(cp);
  }
  // Every glyph of a high byte comes back as that byte.
  for (int b = 128; b <= 255; ++b) {
    EXPECT_EQ(KeyOfCharacter(GlyphOf(static_cast<std::uint8_t>(b))), (Key{Key::Kind::Char, static_cast<std::uint8_t>(b)}))
        << b;
  }
}

TEST(KeyOfName, BrowserNamesAndSingleCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Enter", "<enter>"}, {"Backspace", "<erase>"}, {"Escape", "<clear>"},
      {"ArrowUp", "<up>"},  {"ArrowDown", "<down>"},  {"a", "a"},
      {"Z", "Z"},           {" ", " "},               {"é", "\\x82"},
      {"░", "\\xB0"},       {"€", ""},                {"😀", ""},
      {"ArrowLeft", ""},    {"Tab", ""},              {"Shift", ""},
      {"F1", ""},           {"", ""},                 {"ab", ""},
      {"\xC3", ""},         {"\xC3\xA9x", ""},        {"\xC0\xAF", ""},  // cut, too long, overlong
      // Modifiers, in the order the page puts them.
      {"Ctrl+c", "<intr>"}, {"Ctrl+C", "<intr>"},     {"Ctrl+s", "<erase>"},
      {"Ctrl+a", "<clear>"}, {"Ctrl+A", "<clear>"},   {"Ctrl+l", ""},
      {"Ctrl+w", ""},       {"Ctrl+Enter", ""},       {"Ctrl+ArrowUp", ""},
      {"Ctrl+", ""},        {"Ctrl++", ""},           {"Ctrl+cc", ""},
      {"Meta+c", ""},       {"Ctrl+Meta+c", ""},      {"Meta+a", ""},
      {"Alt+x", ""},        {"Alt+é", "\\x82"},       {"Alt+Enter", "<enter>"},
      {"Ctrl+Alt+é", "\\x82"}, {"Ctrl+Alt+q", "q"},   {"Ctrl+Alt+c", "c"},
      {"Alt+Ctrl+c", ""},   {"Shift+a", ""},          {"+", "+"},
  };
  for (const auto& [name, want] : cases) {
    const auto key = KeyOfName(name);
    EXPECT_EQ(key ? Show(*key) : "", want) << "'" << name << "'";
  }
}

struct SequenceCase {
  const char* name;
  std::string bytes;
  std::string keys;
};

TEST(KeyDecoderTerminal, ControlSequencesAreDroppedWhole) {
  const std::string long_params = "\x1b[" + std::string(40, '1') + "m";
  const std::string overrun = "\x1b[" + std::string(300, '1') + "m";
  const std::vector<SequenceCase> cases = {
      {"text", "abc", "abc"},
      {"CR and LF are Enter", "a\rb\n", "a<enter>b<enter>"},
      {"Ctrl-C", "a\x03", "a<intr>"},
      {"Ctrl-Z", "a\x1a" "b", "a<suspend>b"},
      {"editing keys", "ab\x7f\x08\x13\x01", "ab<erase><erase><erase><clear>"},
      {"UTF-8 glyph", "\xe2\x96\x91", "\\xB0"},
      {"arrows", "\x1b[A\x1b[B", "<up><down>"},
      {"arrows in application mode", "\x1bOA\x1bOB", "<up><down>"},
      {"modified arrows", "\x1b[1;2A\x1b[1;5B", "<up><down>"},
      {"other cursor keys", "a\x1b[C\x1b[D\x1b[H\x1b[F\x1bOC\x1bOH" "b", "ab"},
      {"function and editing keys", "a\x1bOP\x1b[24~\x1b[3~\x1b[5;3~\x1b[1;103~b", "ab"},
      {"keypad Enter", "a\x1bOM", "a<enter>"},
      {"keypad in application mode", "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo\x1bOp\x1bOt\x1bOy", "*+,-./049"},
      {"bracketed paste markers", "\x1b[200~hi\x1b[201~", "hi"},
      {"focus reports", "a\x1b[I\x1b[Ob", "ab"},
      {"a private arrow is no arrow", "a\x1b[?A\x1b[>1B\x1b[ Ab", "ab"},
      {"X10 mouse report", "a\x1b[M !!b", "ab"},
      {"X10 mouse report with high bytes", "a\x1b[M\xe0\xff\xa0" "b", "ab"},
      {"X10 mouse report in UTF-8", "a\x1b[M \xc3\xa9\xc4\x80" "b", "ab"},
      {"X10 mouse report at the line end", "a\x1b[M \r", "a<enter>"},
      {"SGR mouse report", "a\x1b[<0;10;5Mb\x1b[<0;10;5m", "ab"},
      {"longer than 32 bytes", "a" + long_params + "b", "ab"},
      {"past the bound: the rest is typed", overrun, std::string(300 - KeyDecoder::kSequenceLimit - 1, '1') + "m"},
      {"C1 CSI", "a\xc2\x9b" "31mb", "ab"},
      {"C1 CSI arrow", "\xc2\x9b" "A", "<up>"},
      {"C1 OSC", "a\xc2\x9d" "2;t\x07" "b", "ab"},
      {"OSC ended by BEL", "a\x1b]11;rgb:0000/0000/0000\x07" "b", "ab"},
      {"OSC ended by ST", "a\x1b]2;title\x1b\\b", "ab"},
      {"DCS reply", "a\x1bP1$r0m\x1b\\b", "ab"},
      {"Enter inside a sequence", "a\x1b[12\rb", "a<enter>b"},
      {"Enter inside a string", "a\x1b]2;ti\nb", "a<enter>b"},
      {"Ctrl-C inside a sequence", "\x1b[1\x03", "<intr>"},
      {"Ctrl-Z inside a sequence", "\x1b[1\x1a", "<suspend>"},
      {"Ctrl-Z inside a string", "a\x1b]2;t\x1a" "b", "a<suspend>b"},
      {"Escape inside a sequence starts a new one", "\x1b[1\x1b[A", "<up>"},
      {"Escape inside a string that is no ST", "\x1b]2;t\x1bxb", "<clear>xb"},
      {"a byte outside the grammar", "\x1b[1\xc3\xa9", "\\x82"},
      {"Escape then a letter (Alt-x)", "a\x1bxb", "a<clear>xb"},
      {"Escape twice", "\x1b\x1b[A", "<clear><up>"},
      {"Escape then Enter", "abc\x1b\r", "abc<clear><enter>"},
      {"Escape alone at the end", "abc\x1b", "abc<clear>"},
      {"Latin-1 bytes are dropped alone", "caf\xe9 ok\r", "caf ok<enter>"},
      {"Latin-1 before Enter", "na\xefve\xe9\r", "nave<enter>"},
      {"Latin-1 pair", "\xe0\xe9\r", "<enter>"},
      {"stray continuation bytes", "a\x80\xbf" "b", "ab"},
  };
  for (const SequenceCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoderStream, EscapeClearsAtOnceAndNoSequenceIsRecognised) {
  // Lines from a pipe are read byte for byte as they always were.
  const std::vector<SequenceCase> cases = {
      {"arrow", "ab\x1b[Dc\n", "ab<clear>[Dc<enter>"},
      {"CR dropped", "a\rb\r\n", "ab<enter>"},
      {"Ctrl-C is no key", "a\x03" "b", "ab"},
      {"Ctrl-Z is no key", "a\x1a" "b", "ab"},
      {"C1 CSI is no key", "a\xc2\x9b" "Ab", "aAb"},
      {"Latin-1 dropped alone", "caf\xe9\n", "caf<enter>"},
  };
  for (const SequenceCase& c : cases) EXPECT_EQ(Decode(c.bytes, Source::Stream), c.keys) << c.name;
  KeyDecoder dec(Source::Stream);
  EXPECT_EQ(Show(dec.Feed(27)), "<clear>");
  EXPECT_EQ(dec.WaitLeft(), std::nullopt);
}

TEST(KeyDecoderEscape, AloneItClearsOnlyOnceTheDelayHasPassed) {
  KeyDecoder dec(Source::Terminal);
  EXPECT_EQ(dec.WaitLeft(), std::nullopt);
  EXPECT_EQ(Show(dec.Feed('a')), "a");
  EXPECT_TRUE(dec.Feed(27).empty());
  EXPECT_EQ(dec.WaitLeft(), KeyDecoder::kEscapeDelay);
  EXPECT_TRUE(dec.TimePassed(KeyDecoder::kEscapeDelay - 1ms).empty());
  EXPECT_EQ(dec.WaitLeft(), 1ms);
  EXPECT_EQ(Show(dec.TimePassed(1ms)), "<clear>");
  EXPECT_EQ(dec.WaitLeft(), std::nullopt);
  EXPECT_TRUE(dec.TimePassed(1000ms).empty());
  EXPECT_EQ(Show(dec.Feed('b')), "b");
}

TEST(KeyDecoderEscape, StartingASequenceItIsNoKey) {
  KeyDecoder dec(Source::Terminal);
  EXPECT_TRUE(dec.Feed(27).empty());
  EXPECT_TRUE(dec.TimePassed(KeyDecoder::kEscapeDelay - 1ms).empty());
  EXPECT_TRUE(dec.Feed('[').empty());
  // Every byte starts the wait again.
  EXPECT_EQ(dec.WaitLeft(), KeyDecoder::kEscapeDelay);
  EXPECT_TRUE(dec.TimePassed(KeyDecoder::kEscapeDelay - 1ms).empty());
  EXPECT_TRUE(dec.Feed('1').empty());
  EXPECT_EQ(Show(dec.Feed('C')), "");
  EXPECT_EQ(dec.WaitLeft(), std::nullopt);
  EXPECT_TRUE(dec.TimePassed(1000ms).empty());
  // A sequence cut short is dropped when the time is up, and is no Clear.
  EXPECT_TRUE(dec.Feed(27).empty());
  EXPECT_TRUE(dec.Feed('[').empty());
  EXPECT_TRUE(dec.Feed('2').empty());
  EXPECT_TRUE(dec.TimePassed(KeyDecoder::kEscapeDelay).empty());
  EXPECT_EQ(dec.WaitLeft(), std::nullopt);
  EXPECT_EQ(Show(dec.Feed('4')), "4");
}

TEST(KeyDecoderEscape, TheDelayIsTheCallersToChoose) {
  KeyDecoder none(Source::Terminal, 0ms);
  EXPECT_TRUE(none.Feed(27).empty());
  EXPECT_EQ(none.WaitLeft(), 0ms);
  EXPECT_EQ(Show(none.TimePassed(0ms)), "<clear>");
  KeyDecoder slow(Source::Terminal, 1000ms);
  EXPECT_TRUE(slow.Feed(27).empty());
  EXPECT_TRUE(slow.TimePassed(999ms).empty());
  EXPECT_EQ(Show(slow.TimePassed(1ms)), "<clear>");
}

TEST(KeyDecoder, InLineAndThePrintableRun) {
  KeyDecoder dec(Source::Stream);
  EXPECT_FALSE(dec.in_line());
  EXPECT_TRUE(dec.at_rest());
  EXPECT_EQ(dec.TakePrintableRun("hello\x7f" "x"), 5U);
  EXPECT_TRUE(dec.in_line());
  EXPECT_EQ(Show(dec.Feed('\n')), "<enter>");
  EXPECT_FALSE(dec.in_line());
  // Half a character is not at rest: the run waits for it to be fed.
  EXPECT_TRUE(dec.Feed(0xC3).empty());
  EXPECT_TRUE(dec.in_line());
  EXPECT_FALSE(dec.at_rest());
  EXPECT_EQ(dec.TakePrintableRun("abc"), 0U);
  EXPECT_EQ(Show(dec.Feed(0xA9)), "\\x82");
  EXPECT_TRUE(dec.at_rest());
  // A dropped byte still begins a line (a last line without its line end counts).
  EXPECT_EQ(Show(dec.Feed('\n')), "<enter>");
  EXPECT_TRUE(dec.Feed(2).empty());
  EXPECT_TRUE(dec.in_line());
  KeyDecoder term(Source::Terminal);
  EXPECT_TRUE(term.Feed(27).empty());
  EXPECT_FALSE(term.at_rest());
  EXPECT_EQ(term.TakePrintableRun("[A"), 0U);
}

// ---- A signal from outside wins over keys typed ahead ---------------------

class SignalRule : public ::testing::Test {
 protected:
  void TearDown() override { SetPendingSignalForTest(0); }
};

TEST_F(SignalRule, TypeAheadGivesWayToAPendingSignal) {
  TypeAhead keys;
  keys.Keep(Key{Key::Kind::Char, 'a'});
  keys.Keep(Key{Key::Kind::Enter, 0});
  EXPECT_EQ(keys.Take(0), (Key{Key::Kind::Char, 'a'}));
  EXPECT_THROW(keys.Take(SIGINT), Interrupted);
  try {
    keys.Take(SIGTERM);
    ADD_FAILURE() << "no Terminated";
  } catch (const Terminated& t) {
    EXPECT_EQ(t.signal_number, SIGTERM);
  }
  // The key stays for a read that comes after all.
  EXPECT_EQ(keys.Take(0), (Key{Key::Kind::Enter, 0}));
  EXPECT_EQ(keys.Take(0), std::nullopt);
}

TEST_F(SignalRule, TypeAheadKeepsAtMostItsLimit) {
  TypeAhead keys;
  for (std::size_t i = 0; i < TypeAhead::kLimit + 10; ++i) keys.Keep(Key{Key::Kind::Char, 'x'});
  std::size_t n = 0;
  while (keys.Take(0)) ++n;
  EXPECT_EQ(n, TypeAhead::kLimit);
}

TEST_F(SignalRule, APlainReadWithLinesWaitingIsInterrupted) {
  StringSource in("typed ahead\nand more\n");
  StringSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(0);
  Console con(backend, clock);
  Str255 line;
  con.ReadLine(line);
  EXPECT_EQ(line.str(), "typed ahead");
  SetPendingSignalForTest(SIGINT);
  EXPECT_THROW(con.ReadLine(line), Interrupted);
  SetPendingSignalForTest(SIGHUP);
  EXPECT_THROW(con.ReadNumber(), Terminated);
  con.Stop();  // what the reads of typed-ahead lines held goes out at the end
  EXPECT_EQ(out.data(), "typed ahead\n");
}

// ---- Up and Down recall the lines typed before -----------------------------

// A backend that hands over a script of keys, as a terminal would decode them.
class ScriptedKeys final : public Backend {
 public:
  explicit ScriptedKeys(std::vector<Key> keys) : keys_(std::move(keys)) {}
  // The echo of the keys, as a terminal shows it.
  ScreenModel screen;
  OutputSink* Output() override { return &screen; }
  Key NextKey() override {
    if (next_ == keys_.size()) throw EndOfInput{};
    return keys_[next_++];
  }
  void WaitUntil(SteadyTime) override {}

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

constexpr Key kUp{Key::Kind::Up, 0};
constexpr Key kDown{Key::Kind::Down, 0};
constexpr Key kEnter{Key::Kind::Enter, 0};
constexpr Key kErase{Key::Kind::Erase, 0};
constexpr Key kClear{Key::Kind::Clear, 0};

// Keys for typing a text, then Enter.
std::vector<Key> Typed(std::string_view text, bool enter = true) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key{Key::Kind::Char, static_cast<std::uint8_t>(c)});
  if (enter) keys.push_back(kEnter);
  return keys;
}

std::vector<Key> Then(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Reads every line the keys make.
std::vector<std::string> LinesOf(const std::vector<Key>& keys) {
  ScriptedKeys backend(keys);
  VirtualClock clock(0);
  Console con(backend, clock);
  std::vector<std::string> lines;
  Str255 line;
  try {
    for (;;) {
      con.ReadLine(line);
      lines.push_back(line.str());
    }
  } catch (const EndOfInput&) {
  }
  return lines;
}

TEST(LineRecall, UpAndDownWalkThroughTheLinesTypedBefore) {
  const std::vector<Key> first = Then(Typed("one"), Then(Typed("two"), Typed("three")));
  struct Case {
    const char* name;
    std::vector<Key> keys;  // after the three lines
    std::string want;
  };
  const std::vector<Case> cases = {
      {"Up: the last line", {kUp, kEnter}, "three"},
      {"Up twice", {kUp, kUp, kEnter}, "two"},
      {"Up past the oldest stays there", {kUp, kUp, kUp, kUp, kUp, kEnter}, "one"},
      {"Down walks back", {kUp, kUp, kUp, kDown, kEnter}, "two"},
      {"Down past the newest gives the line being typed back", Then(Typed("dra", false), {kUp, kUp, kDown, kDown, kEnter}), "dra"},
      {"Down with no walk does nothing", Then(Typed("x", false), {kDown, kEnter}), "x"},
      {"a recalled line can be edited", Then({kUp, kErase, kErase}, Typed("ee")), "three"},
      {"and erased", {kUp, kErase, kEnter}, "thre"},
      {"and cleared", Then({kUp, kClear}, Typed("new")), "new"},
      {"typing after a recall adds to it", Then({kUp, kUp}, Typed("s")), "twos"},
  };
  for (const Case& c : cases) {
    const auto lines = LinesOf(Then(first, c.keys));
    ASSERT_EQ(lines.size(), 4U) << c.name;
    EXPECT_EQ(lines[3], c.want) << c.name;
  }
}

TEST(LineRecall, TheHistoryKeepsTheLast100WithoutEmptyLinesOrRepeats) {
  std::vector<Key> keys;
  for (int i = 1; i <= 105; ++i) keys = Then(keys, Typed("line " + std::to_string(i)));
  keys = Then(keys, Typed(""));
  keys = Then(keys, Typed("line 105"));
  for (int i = 0; i < 150; ++i) keys.push_back(kUp);
  keys.push_back(kEnter);
  // Empty lines and a line typed again are no new rows to walk through.
  keys = Then(keys, Then(Typed("a"), Then(Typed(""), Then(Typed("a"), Typed("b")))));
  keys = Then(keys, {kUp, kEnter, kUp, kUp, kEnter});
  const auto lines = LinesOf(keys);
  ASSERT_EQ(lines.size(), 114U);
  EXPECT_EQ(lines[107], "line 6");  // lines 1 to 5 are gone
  EXPECT_EQ(lines[112], "b");
  EXPECT_EQ(lines[113], "a");
}

TEST(LineRecall, ARecalledLineIsOnTheScreenAsIfTyped) {
  std::vector<Key> keys = Typed(std::string(126, 'x'));
  keys = Then(keys, Typed("short"));
  keys = Then(keys, Typed("typed over two rows and more", false));
  keys = Then(keys, {kUp, kUp});
  keys = Then(keys, Typed("yz", false));  // the line is full: ignored
  keys.push_back(kErase);
  ScriptedKeys backend(Then(keys, {kEnter}));
  VirtualClock clock(0);
  Console con(backend, clock);
  Str255 line;
  con.Write("> ");
  con.ReadLine(line);
  con.Write("> ");
  con.ReadLine(line);
  con.Write("> ");
  con.ReadLine(line);
  EXPECT_EQ(line.str(), std::string(125, 'x'));
  const ScreenModel& screen = backend.screen;
  // Rows 1-2 the first line, 3 the second; from row 4 the third, which is the first again less one.
  EXPECT_EQ(screen.RowText(4), "> " + std::string(78, 'x'));
  EXPECT_EQ(screen.RowText(5), std::string(47, 'x'));
  EXPECT_EQ(screen.RowText(6), "");
}

TEST(LineRecall, ThePlainConsoleDropsTheArrows) {
  // From a terminal the arrows are recognised, and dropped; from a pipe the
  // bytes are keys as they always were.
  for (const bool terminal : {true, false}) {
    StringSource in("one\n\x1b[Atwo\n\x1b[A\n");
    StringSink out;
    PlainBackend backend(in, out);
    if (terminal) backend.FromTerminal(TerminalEcho{true, true, true});
    VirtualClock clock(0);
    Console con(backend, clock);
    Str255 line;
    con.ReadLine(line);
    con.ReadLine(line);
    EXPECT_EQ(line.str(), terminal ? "two" : "[Atwo");
    con.ReadLine(line);
    EXPECT_EQ(line.str(), terminal ? "" : "[A");
    con.Show();
    EXPECT_EQ(out.data(), terminal ? "" : "one\n[Atwo\n[A\n");
  }
}

}  // namespace
}  // namespace morv
