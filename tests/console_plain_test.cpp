/*
 * Checks the plain text console in both directions: bytes the program writes must reach the output
 * as UTF-8 glyphs with no screen control, and bytes typed must become keys, lines and numbers.
 * Most tests give a rig its whole input up front, drive the rig's console, then compare the plain
 * output, the screen model or the virtual clock with worked-out values. A few go below the
 * console, to the byte-run helpers, the held-output buffer, the key decoder and the backend
 * itself. The pending signal is state shared by the whole process, so tests that set it put it
 * back to 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/byteruns.h"
#include "console/codepage.h"
#include "console/errors.h"
#include "console/backends/plain.h"
#include "console/signals.h"
#include "support/harness.h"

namespace morv {
namespace {

// Built by count and not from a C string, so byte 0 gives a string of length one too.
std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// ---- Output -------------------------------------------------------------

// The runs are found eight bytes at a time: every byte value, at every place
// within and across the words, among neighbours at the edges of the ranges,
// against a byte-by-byte count.
TEST(ByteRuns, EndAtTheFirstByteOutsideTheirRange) {
  // The slow reference: it looks at one byte at a time, so its answer does not depend on how the
  // run is split into words.
  auto count = [](const std::vector<std::uint8_t>& bytes, int low, int high) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] >= low && bytes[i] <= high) ++i;
    return i;
  };
  // 32 and 126 are the two ends of the printable range and 'a' lies inside it, so with these the
  // tried byte decides where the run ends. With 14, 13 and 255 the neighbours are outside the
  // range, and the run is at most one byte long.
  for (const int fill : {32, 126, int{'a'}, 14, 13, 255}) {
    // Lengths 0 to 19 cover the empty run, less than one word, exact words, and two words with a
    // tail of up to three bytes.
    for (std::size_t n = 0; n <= 19; ++n) {
      std::vector<std::uint8_t> bytes(n, static_cast<std::uint8_t>(fill));
      // The max lets the body run once for n = 0, where data() may be a null pointer. The test at
      // < n then keeps the loop from writing into the empty vector.
      for (std::size_t at = 0; at < std::max<std::size_t>(n, 1); ++at) {
        for (int b = 0; b < 256; ++b) {
          if (at < n) bytes[at] = static_cast<std::uint8_t>(b);
          ASSERT_EQ(PrintableRun(bytes.data(), n), count(bytes, 32, 126)) << fill << " " << n << " " << at << " " << b;
          // The copy that tests as it goes: every byte over, none beside them.
          std::vector<std::uint8_t> dst(n + 16, 0xEE);
          // The copy starts 8 bytes into a buffer of n + 16, which leaves eight marker bytes
          // before it and eight after.
          const bool printable = CopyPrintable(dst.data() + 8, bytes.data(), n);
          // The result is true only when all n bytes are printable. The bytes must have been
          // copied in either case, as the next check shows.
          ASSERT_EQ(printable, count(bytes, 32, 126) == n) << fill << " " << n << " " << at << " " << b;
          ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), dst.begin() + 8)) << n << " " << at << " " << b;
          // The tried byte can itself be 0xEE, so the markers found in the source are taken off.
          // With n = 3 and one 0xEE among them, dst holds 17 and the source 1, which leaves the 16
          // markers.
          ASSERT_EQ(std::count(dst.begin(), dst.end(), 0xEE) - std::count(bytes.begin(), bytes.end(), 0xEE), 16)
              << "written outside the n bytes: " << n << " " << at << " " << b;
        }
        // Puts the filler back, so that at the next place the tried byte again has only filler
        // around it.
        if (at < n) bytes[at] = static_cast<std::uint8_t>(fill);
      }
    }
  }
}

// The held bytes of the plain stream take the same plain form as a string
// does, through every growth of their storage, printable pieces and others
// mixed, short and long.
TEST(PlainBytes, HoldTheSamePlainFormAsAString) {
  // The pieces mix text that passes unchanged with bytes that need a glyph. The 5000 and 70000
  // byte pieces make the storage grow a long way at once, and the last piece is printable up to
  // its final byte, which alone needs converting.
  const std::vector<std::string> pieces = {
      "", "a", "ab", "MORV: ", "hello there", std::string(1, '\x1b') + "[2J", "caf\xe9", "\x7f",
      std::string(126, 'x'), "tab\there", std::string(5000, 'y'), "\n", std::string(70000, 'z') + "\x01"};
  PlainBytes held;
  std::string expected;
  // The second and third rounds begin on a buffer that was filled and cleared, so stale bytes or a
  // wrong size after clear() would show.
  for (int round = 0; round < 3; ++round) {
    for (const std::string& piece : pieces) {
      // AppendPlain converts what it is given, while push_back and append get text that is already
      // in plain form. Interleaving them checks that each continues exactly where the other
      // stopped.
      held.AppendPlain(piece);
      AppendPlainBytes(expected, piece);
      held.push_back('\n');
      expected.push_back('\n');
      held.append("^C");
      expected.append("^C");
      ASSERT_EQ(held.size(), expected.size()) << round << " after " << piece.size() << " bytes";
      ASSERT_EQ(held.view(), expected) << round << " after " << piece.size() << " bytes";
    }
    held.clear();
    expected.clear();
    EXPECT_TRUE(held.empty());
  }
}

TEST(PlainOutput, PrintableAsciiAndFourControlBytesPassThrough) {
  test::Rig rig;
  std::string ascii;
  for (int b = 32; b <= 126; ++b) ascii += Byte(b);
  rig.con().Write(ascii);
  // These are bytes 7, 8, 10 and 13, the control bytes that act on the output and are not shown as
  // glyphs.
  rig.con().Write("\a\b\n\r");
  EXPECT_EQ(rig.Output(), ascii + "\a\b\n\r");
}

TEST(PlainOutput, OtherBytesBecomeTheirGlyphs) {
  const std::pair<int, const char*> cases[] = {
      {0, " "},     {1, "☺"},     {2, "☻"},     {3, "♥"},     {9, "○"},      {11, "♂"},
      {12, "♀"},    {14, "♫"},    {27, "←"},    {31, "▼"},    {127, "⌂"},    {0x80, "Ç"},
      {0x82, "é"},  {0x9B, "¢"},  {0x9E, "₧"},  {0xA8, "¿"},  {0xB0, "░"},   {0xB1, "▒"},
      {0xB2, "▓"},  {0xB3, "│"},  {0xBA, "║"},  {0xBB, "╗"},  {0xC4, "─"},   {0xC5, "┼"},
      {0xC9, "╔"},  {0xCD, "═"},  {0xCE, "╬"},  {0xDB, "█"},  {0xDC, "▄"},   {0xDF, "▀"},
      {0xE0, "α"},  {0xE1, "ß"},  {0xE3, "π"},  {0xE6, "µ"},  {0xEA, "Ω"},   {0xF8, "°"},
      {0xFA, "·"},  {0xFB, "√"},  {0xFD, "²"},  {0xFE, "■"},  {0xFF, "\u00A0"}};
  for (const auto& [b, glyph] : cases) {
    // A new rig for each byte keeps the output to one glyph. The angle brackets show that the
    // neighbours survive and that the one byte became exactly that glyph.
    test::Rig rig;
    rig.con().Write("<" + Byte(b) + ">");
    EXPECT_EQ(rig.Output(), std::string("<") + glyph + ">") << "byte " << b;
  }
}

TEST(PlainOutput, LowBytesFollowTheGlyphRow) {
  // Bytes 1..31 in order; 7, 8, 10 and 13 act instead and are left out here.
  const std::vector<std::string> glyphs = {"☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂",
                                           "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§", "▬",
                                           "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  ASSERT_EQ(glyphs.size(), 31U);
  for (int b = 1; b <= 31; ++b) {
    // The table has entries for these four as well, so that b - 1 stays the index: byte 14 finds
    // glyphs[13], which is ♫.
    if (b == 7 || b == 8 || b == 10 || b == 13) continue;
    std::string out;
    AppendPlainBytes(out, Byte(b));
    EXPECT_EQ(out, glyphs[static_cast<std::size_t>(b - 1)]) << "byte " << b;
  }
}

TEST(PlainOutput, NoByteCanStartAnEscapeSequence) {
  std::string all;
  for (int b = 0; b <= 255; ++b) all += Byte(b);
  std::string out;
  AppendPlainBytes(out, all);
  for (char c : out) {
    const auto u = static_cast<unsigned char>(c);
    // The bytes of a multi-byte UTF-8 character are all 0x80 or above, so a value below 32 here
    // can only be a control byte that was let through, not part of a glyph.
    if (u < 32) {
      EXPECT_TRUE(u == 7 || u == 8 || u == 10 || u == 13) << "control byte " << int(u) << " leaked";
    }
    // C1 controls (U+0080..U+009F) never appear as characters either: their
    // UTF-8 form is C2 80..C2 9F.
  }
  // U+009B alone can open a control sequence on a terminal that honours C1 controls. Byte 0x9B
  // must therefore come out as ¢, which is C2 A2, and never as C2 9B.
  EXPECT_EQ(out.find("\xC2\x80"), std::string::npos);
  EXPECT_EQ(out.find("\xC2\x9B"), std::string::npos);
  // Byte 127 is above the range tested in the loop, so it needs its own check; it comes out as ⌂.
  EXPECT_EQ(out.find('\x7f'), std::string::npos);
}

TEST(PlainOutput, NoScreenControlAndNoWrapping) {
  test::Rig rig;
  Console& con = rig.con();
  con.SetTextColor(31);
  con.SetTextBackground(4);
  con.ClearScreen();
  con.GotoXY(10, 10);
  con.WriteLine(std::string(223, 'w'));
  con.AcidFlash(2, 8);
  con.WriteLine();
  // The 223 characters stay on one line although they are wider than an 80-column row. The two
  // line ends come from the two WriteLine calls; colours, clearing, cursor moves and the flash add
  // nothing.
  EXPECT_EQ(rig.Output(), std::string(223, 'w') + "\n\n");
}

// The plain stream is written when someone could be waiting for it: before a
// read of the input that may wait, before a pause that takes real time, and at
// the end; else it is held, up to 64 KiB. A pause that takes no time, and a
// read of keys already typed, write nothing.
TEST(PlainOutput, WrittenWhenSomeoneCouldBeWaitingAndHeldOtherwise) {
  struct Case {
    const char* name;
    bool real_clock;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*act)(Console&);
    std::string out;  // what has reached the sink after it
  };
  const Case cases[] = {
      {"a pause of the virtual clock", false, [](Console& c) { c.Pause(5); }, ""},
      {"a pause of no time", true, [](Console& c) { c.Pause(0); }, ""},
      {"a real pause", true, [](Console& c) { c.Pause(1); }, "before"},
      {"the main cycle's wait, virtual", false, [](Console& c) { c.WaitNextHundredth(c.HundredthsReading()); }, ""},
      {"the main cycle's wait, real", true, [](Console& c) { c.WaitNextHundredth(c.HundredthsReading()); },
       "before"},
      {"a read that must take more input", false,
       [](Console& c) {
         Str255 line;
         c.ReadLine(line);
       },
       "before"},
      {"a second read of a line already typed", false,
       [](Console& c) {
         Str255 line;
         c.ReadLine(line);
         c.Write("second");
         // The first read has already taken both lines from the source, so this one need not wait.
         // The echo of the first line, the text written here and the second echo all stay held,
         // and the sink still has just "before".
         c.ReadLine(line);
       },
       "before"},
      {"64 KiB written", false,
       [](Console& c) {
         // With the 6 bytes of "before" already held, this goes past the limit, and everything
         // held goes out together. The Pause(0) after it writes nothing by itself, as the second
         // case shows.
         c.Write(std::string(PlainText::kHeldAtMost, 'x'));
         c.Pause(0);
       },
       "before" + std::string(PlainText::kHeldAtMost, 'x')},
      {"the interrupt mark", false, [](Console& c) { c.WriteInterruptMark(); }, "before^C\n"},
      {"the end", false, [](Console& c) { c.Stop(); }, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringSource in("first\nsecond\n");
    StringSink out;
    PlainBackend backend(in, out);
    VirtualClock virtual_clock(0);
    RealClock real_clock;
    // The cast gives both arms of the conditional the type Clock&; the two clock classes are
    // different types.
    Console con(backend, c.real_clock ? static_cast<Clock&>(real_clock) : virtual_clock);
    con.Write("before");
    c.act(con);
    EXPECT_EQ(out.data(), c.out);
    // Copied before Stop(), which sends the held bytes out. What the sink has at the end must be
    // what it had here followed by exactly these bytes.
    const std::string held(backend.pending());
    con.Stop();
    EXPECT_EQ(out.data(), c.out + held) << "nothing is lost, whenever it goes";
  }
}

// ---- Input decoding -----------------------------------------------------

struct DecodeCase {
  const char* name;
  std::string input;
  std::string line;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DecodeCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class PlainReadLine : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PlainReadLine, DecodesTheTypedLine) {
  const DecodeCase& c = GetParam();
  test::Rig rig(c.input);
  // The old content makes the cases that expect an empty line meaningful: ReadLine must replace
  // the string, not leave it alone.
  Str255 line = "old";
  rig.con().ReadLine(line);
  EXPECT_EQ(line.str(), c.line);
}

// Input is UTF-8 and the expected line is in code page bytes, so C3 A9 (é) becomes 82. A byte that
// breaks a sequence is read afresh: in C3 followed by "(", the C3 is dropped and "(" is typed.
// Overlong forms give no key, not the character they would spell. The case with a NUL passes its
// length, 9, since the literal would otherwise end there. Literals such as "\x08" "d" are split
// because a hex escape swallows every hex digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlainReadLine,
    ::testing::Values(
        DecodeCase{"ascii", "hello world\n", "hello world"},
        DecodeCase{"crlf", "hello\r\n", "hello"},
        DecodeCase{"empty", "\n", ""},
        DecodeCase{"empty crlf", "\r\n", ""},
        DecodeCase{"every printable", " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~\n", " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~"},
        DecodeCase{"tab ignored", "a\tb\n", "ab"},
        DecodeCase{"cr inside ignored", "a\rb\n", "ab"},
        DecodeCase{"other control bytes ignored", std::string("a\x02\x07\x0b\x0c\x1f\x00z\n", 9), "az"},
        DecodeCase{"e acute", "caf\xC3\xA9\n", "caf\x82"},
        DecodeCase{"sharp s", "\xC3\x9F\n", "\xE1"},
        DecodeCase{"micro sign", "\xC2\xB5\n", "\xE6"},
        DecodeCase{"greek beta look-alike", "\xCE\xB2\n", ""},
        DecodeCase{"greek mu look-alike", "\xCE\xBC\n", ""},
        DecodeCase{"no-break space", "a\xC2\xA0z\n", "a\xFFz"},
        DecodeCase{"light shade", "\xE2\x96\x91\n", "\xB0"},
        DecodeCase{"box corner", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n", "\xC9\xCD\xBB"},
        DecodeCase{"full block", "\xE2\x96\x88\n", "\xDB"},
        DecodeCase{"smiley is the glyph of a low byte", "a\xE2\x98\xBAz\n", "az"},
        DecodeCase{"house is the glyph of 127", "a\xE2\x8C\x82z\n", "az"},
        DecodeCase{"euro has no byte", "a\xE2\x82\xACz\n", "az"},
        DecodeCase{"emoji has no byte", "a\xF0\x9F\x98\x80z\n", "az"},
        DecodeCase{"C1 control U+0085", "a\xC2\x85z\n", "az"},
        DecodeCase{"cut sequence then ascii", "a\xC3(b\n", "a(b"},
        DecodeCase{"cut three-byte sequence", "a\xE2\x96z\n", "az"},
        DecodeCase{"cut sequence then a new one", "\xE2\xC3\xA9\n", "\x82"},
        DecodeCase{"stray continuation bytes", "a\x80\xBF\xA9z\n", "az"},
        DecodeCase{"bytes that never start UTF-8", "a\xC0\xC1\xF5\xF8\xFE\xFFz\n", "az"},
        DecodeCase{"two-byte overlong of a slash", "a\xC0\xAFz\n", "az"},
        DecodeCase{"three-byte overlong of e acute", "a\xE0\x83\xA9z\n", "az"},
        DecodeCase{"four-byte overlong of light shade", "a\xF0\x82\x96\x91z\n", "az"},
        DecodeCase{"surrogate", "a\xED\xA0\x80z\n", "az"},
        DecodeCase{"beyond U+10FFFF", "a\xF4\x90\x80\x80z\n", "az"},
        DecodeCase{"raw high byte is not its own key", "a\x82z\n", "az"},
        DecodeCase{"backspace", "abc\x08" "d\n", "abd"},
        DecodeCase{"ctrl-s erases", "abc\x13\x13x\n", "ax"},
        DecodeCase{"delete erases", "ab\x7f\x7f\x7f" "c\n", "c"},
        DecodeCase{"erase removes a whole high byte", "caf\xC3\xA9\x08" "e\n", "cafe"},
        DecodeCase{"escape clears", "abc\x1b" "def\n", "def"},
        DecodeCase{"ctrl-a clears", "abc\x01" "d\n", "d"},
        DecodeCase{"escape at the end", "abc\x1b\n", ""},
        DecodeCase{"arrow key sequence", "ab\x1b[Dc\n", "[Dc"},
        DecodeCase{"erase on an empty line", "\x08\x7f" "a\n", "a"}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) {
      // GoogleTest allows only letters, digits and underscores here, so "ctrl-s erases" becomes
      // ctrl_s_erases. Two case names must not become equal this way, as test names have to be
      // unique. The cast keeps isalnum within the values it accepts.
      std::string n;
      for (const char* p = param_info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST(PlainReadLineLimit, KeepsTheFirst126) {
  // In the second line keys 127 to 130 are ignored, Backspace takes the 126th away, and y fills
  // its place: 125 x and a y.
  test::Rig rig(std::string(130, 'x') + "\n" + std::string(130, 'x') + "\x08y\n");
  Str255 line;
  rig.con().Write("> ");
  rig.con().ReadLine(line);
  EXPECT_EQ(line.str(), std::string(126, 'x'));
  // The extra keys are neither echoed on the screen nor in the plain output.
  const ScreenModel& s = rig.screen();
  // The prompt takes 2 of the 80 columns, so 78 characters fit on the first row and the other 48
  // of the 126 go to the second. Enter then leaves the cursor at the start of row 3.
  EXPECT_EQ(s.RowText(1), "> " + std::string(78, 'x'));
  EXPECT_EQ(s.RowText(2), std::string(48, 'x'));
  EXPECT_EQ(s.row(), 3);
  EXPECT_EQ(s.col(), 1);
  EXPECT_EQ(rig.Output(), "> " + std::string(126, 'x') + "\n");
  // At the limit a Backspace still works, and makes room for one more key.
  rig.con().ReadLine(line);
  EXPECT_EQ(line.str(), std::string(125, 'x') + "y");
}

TEST(PlainReadLineEcho, TheAcceptedLineIsEchoedInGlyphs) {
  // The x is typed and erased again before Enter. The plain output shows the line as accepted, so
  // neither the x nor the Backspace appears there.
  test::Rig rig("caf\xC3\xA9 x\x08!\r\nsecond\n");
  Str255 line;
  rig.con().Write("> ");
  rig.con().ReadLine(line);
  EXPECT_EQ(line.str(), "caf\x82 !");
  rig.con().WriteLine("ok");
  rig.con().ReadLine(line);
  EXPECT_EQ(line.str(), "second");
  EXPECT_EQ(rig.Output(), "> café !\nok\nsecond\n");
  // On the screen the line is typed at the cursor; Enter goes to the next row.
  const ScreenModel& s = rig.screen();
  EXPECT_EQ(s.RowText(1), "> caf\x82 !");
  EXPECT_EQ(s.RowText(2), "ok");
  EXPECT_EQ(s.RowText(3), "second");
  EXPECT_EQ(s.row(), 4);
}

TEST(PlainReadLineEcho, TypedTextTakesTheCurrentColours) {
  test::Rig rig("ab\n");
  rig.con().SetTextColor(14);
  rig.con().SetTextBackground(1);
  Str255 line;
  rig.con().ReadLine(line);
  // The b is the second key typed, so it stands in column 2 of row 1, with the text colour 14 and
  // background 1 set before the read.
  EXPECT_EQ(rig.screen().At(2, 1), (Cell{'b', 14, 1, false}));
}

TEST(PlainEndOfInput, LinesThenEndOfInput) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"nothing at all", "", {}},
      {"one line", "one\n", {"one"}},
      {"last line without a line end", "one\ntwo", {"one", "two"}},
      {"last line crlf", "one\r\ntwo\r\n", {"one", "two"}},
      {"empty lines count", "\n\n", {"", ""}},
      {"a cut sequence at the very end", "ab\xE2\x96", {"ab"}},
  };
  for (const Case& c : cases) {
    test::Rig rig(c.input);
    std::vector<std::string> got;
    bool ended = false;
    try {
      // The bound ends the loop even if EndOfInput never comes; the check of ended then fails
      // instead of the test hanging. No case has more than two lines.
      for (int i = 0; i < 10; ++i) {
        Str255 line;
        rig.con().ReadLine(line);
        got.push_back(line.str());
      }
    } catch (const EndOfInput&) {
      ended = true;
    }
    EXPECT_TRUE(ended) << c.name;
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

// Ctrl-C pressed as the input ends: the read that finds the end returns after
// the interrupt has come, which must still win over the end of input.
TEST(PlainEndOfInput, AnInterruptThatCameWithTheEndWins) {
  class EndsWithAnInterrupt final : public ByteSource {
   public:
    std::size_t Read(char* /*buf*/, std::size_t /*max*/) override {
      // The signal is set before the 0 that means end of input is returned, so it is already
      // pending when the backend learns of the end. A check made only before the read would miss
      // it.
      SetPendingSignalForTest(SIGINT);
      return 0;
    }
  };
  EndsWithAnInterrupt in;
  StringSink out;
  PlainBackend backend(in, out);
  bool interrupted = false;
  try {
    // Called on the backend directly, so the order of the two exceptions is tested where the read
    // happens, with no console in between.
    backend.NextKey();
  } catch (const Interrupted&) {
    interrupted = true;
  } catch (const EndOfInput&) {
  }
  // This test has no fixture to clear the signal for it, and one left pending would interrupt the
  // tests that run after it in the same process.
  SetPendingSignalForTest(0);
  EXPECT_TRUE(interrupted);
}

TEST(PlainEndOfInput, WhatWasWrittenIsOutAndNothingMore) {
  test::Rig rig("");
  rig.con().Write("> ");
  Str255 line;
  EXPECT_THROW(rig.con().ReadLine(line), EndOfInput);
  // The end of input lasts: a second read, of another kind, throws as well. Neither read adds a
  // line end after the prompt.
  EXPECT_THROW(rig.con().ReadNumber(), EndOfInput);
  EXPECT_EQ(rig.Output(), "> ");
}

TEST(PlainEndOfInput, ReadNumberRunsOutWhileSkippingBlankLines) {
  test::Rig rig("\n   \n");
  // Blank lines are taken and echoed while a word is looked for. Running out this way throws
  // EndOfInput and does not return the empty value that stands for a word that is no number.
  EXPECT_THROW(rig.con().ReadNumber(), EndOfInput);
  EXPECT_EQ(rig.Output(), "\n   \n");
}

// The one key a byte completes, if any.
std::optional<Key> FeedOne(KeyDecoder& dec, std::uint8_t byte) {
  const Keys keys = dec.Feed(byte);
  // A terminal decoder can give two keys for one byte, as when a letter follows a lone Escape. The
  // decoders used here read as a stream, where one key is the most a byte gives.
  EXPECT_LE(keys.size(), 1U);
  if (keys.empty()) return std::nullopt;
  return keys[0];
}

TEST(KeyDecoder, KeysOneByOne) {
  KeyDecoder dec;
  EXPECT_FALSE(dec.in_line());
  EXPECT_EQ(FeedOne(dec, 'a'), (Key{Key::Kind::Char, 'a'}));
  EXPECT_TRUE(dec.in_line());
  // E2 96 88 is U+2588, the full block, whose byte is DB. The first two bytes give no key, as the
  // character is complete only with the third.
  EXPECT_EQ(FeedOne(dec, 0xE2), std::nullopt);
  EXPECT_EQ(FeedOne(dec, 0x96), std::nullopt);
  EXPECT_EQ(FeedOne(dec, 0x88), (Key{Key::Kind::Char, 0xDB}));
  EXPECT_EQ(FeedOne(dec, 8), (Key{Key::Kind::Erase, 0}));
  EXPECT_EQ(FeedOne(dec, 19), (Key{Key::Kind::Erase, 0}));
  EXPECT_EQ(FeedOne(dec, 127), (Key{Key::Kind::Erase, 0}));
  // A decoder made without a source treats Escape as in a pipe: it clears at once, with no wait
  // for a sequence. The carriage return below is dropped for the same reason, and only the line
  // feed is Enter.
  EXPECT_EQ(FeedOne(dec, 27), (Key{Key::Kind::Clear, 0}));
  EXPECT_EQ(FeedOne(dec, 1), (Key{Key::Kind::Clear, 0}));
  EXPECT_EQ(FeedOne(dec, '\r'), std::nullopt);
  EXPECT_EQ(FeedOne(dec, '\n'), (Key{Key::Kind::Enter, 0}));
  EXPECT_FALSE(dec.in_line());
}

TEST(KeyDecoder, EveryHighByteGlyphComesBackAsItsByte) {
  // Starts at 128 because the glyphs of bytes 1 to 31 and 127 are not turned back into keys.
  for (int b = 128; b <= 255; ++b) {
    std::string utf8;
    AppendUtf8(utf8, GlyphOf(static_cast<std::uint8_t>(b)));
    KeyDecoder dec;
    std::optional<Key> key;
    // Each byte overwrites the result of the one before, so key ends up as what the last byte of
    // the character gave.
    for (char c : utf8) key = FeedOne(dec, static_cast<std::uint8_t>(c));
    ASSERT_TRUE(key.has_value()) << b;
    EXPECT_EQ(*key, (Key{Key::Kind::Char, static_cast<std::uint8_t>(b)})) << b;
  }
}

// ---- ReadNumber ---------------------------------------------------------

struct NumberCase {
  std::string input;
  std::optional<std::int16_t> value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << "'" << c.input << "'"; }

class PlainReadNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PlainReadNumber, ParsesTheFirstWord) {
  const NumberCase& c = GetParam();
  // The extra line shows how much ReadNumber takes: exactly one line here, whether its first word
  // was a number or not.
  test::Rig rig(c.input + "\nafter\n");
  EXPECT_EQ(rig.con().ReadNumber(), c.value) << "input '" << c.input << "'";
  // The rest of the number's line is gone; the next line is whole.
  Str255 next;
  rig.con().ReadLine(next);
  EXPECT_EQ(next.str(), "after");
}

// A value is cut to its low 16 bits and read as signed: 70000 - 65536 = 4464, and 100000 leaves
// 34464, which is -31072. Before the cut the digits may give at most 2147483647, with a minus sign
// too, so -2147483648 is refused. The sign comes before the $, so "-$10" is -16 and "$-5" is no
// number. A word counts up to its 32nd character: 31 zeros and "5x" give 5 because the x is cut
// off, while 32 zeros and a 5 give 0.
INSTANTIATE_TEST_SUITE_P(
    Words, PlainReadNumber,
    ::testing::Values(
        NumberCase{"7", 7}, NumberCase{" 7 word", 7}, NumberCase{"   42   ", 42}, NumberCase{"0", 0},
        NumberCase{"-5", -5}, NumberCase{"+5", 5}, NumberCase{"-0", 0}, NumberCase{"007", 7},
        NumberCase{"12 34", 12}, NumberCase{"3 abc", 3}, NumberCase{"$ff", 255}, NumberCase{"$FF", 255},
        NumberCase{"$1a2B", 0x1A2B}, NumberCase{"-$10", -16}, NumberCase{"+$10", 16},
        NumberCase{"$7FFFFFFF", -1}, NumberCase{"$0000000000000000000000000000001", 1},
        // Low 16 bits, read as signed.
        NumberCase{"70000", 4464}, NumberCase{"32767", 32767}, NumberCase{"32768", -32768},
        NumberCase{"65535", -1}, NumberCase{"65536", 0}, NumberCase{"-32768", -32768},
        NumberCase{"-32769", 32767}, NumberCase{"-70000", -4464}, NumberCase{"2147483647", -1},
        NumberCase{"-2147483647", 1}, NumberCase{"100000", -31072},
        // Only the first 32 characters of the word count.
        NumberCase{std::string(31, '0') + "5x", 5}, NumberCase{std::string(32, '0') + "5", 0},
        NumberCase{"1234567890123456789012345678901234", std::nullopt},
        // Not numbers.
        NumberCase{"7abc", std::nullopt}, NumberCase{"abc", std::nullopt}, NumberCase{"2147483648", std::nullopt},
        NumberCase{"-2147483648", std::nullopt}, NumberCase{"99999999999", std::nullopt},
        NumberCase{"$80000000", std::nullopt}, NumberCase{"$", std::nullopt}, NumberCase{"+", std::nullopt},
        NumberCase{"-", std::nullopt}, NumberCase{"--5", std::nullopt}, NumberCase{"+-5", std::nullopt},
        NumberCase{"5-", std::nullopt}, NumberCase{"0x10", std::nullopt}, NumberCase{"$g", std::nullopt},
        NumberCase{"1e3", std::nullopt}, NumberCase{"1.5", std::nullopt}, NumberCase{"1,000", std::nullopt},
        NumberCase{"$-5", std::nullopt}, NumberCase{"\xC2\xBD", std::nullopt}));

TEST(PlainReadNumberLines, SkipsLinesWithoutAWordAndEchoesEach) {
  test::Rig rig("\n   \n\x1b\n \x08 12 word\nnext\n");
  const std::uint32_t t0 = rig.clock().NowMs();
  EXPECT_EQ(rig.con().ReadNumber(), std::optional<std::int16_t>(12));
  EXPECT_EQ(rig.clock().NowMs() - t0, 4000U);  // four lines taken, a second each
  // The third line was only an Escape, so it is echoed empty. In the fourth the Backspace removes
  // the first space, the second stays, and the whole line is echoed, not just the number.
  EXPECT_EQ(rig.Output(), "\n   \n\n 12 word\n");
}

TEST(PlainReadNumberLines, AFailureDiscardsItsLineToo) {
  test::Rig rig("abc 5\n7\n");
  // The first word decides: abc fails, and the 5 after it is not tried. The next call starts on
  // the following line and finds 7.
  EXPECT_EQ(rig.con().ReadNumber(), std::nullopt);
  EXPECT_EQ(rig.con().ReadNumber(), std::optional<std::int16_t>(7));
  EXPECT_EQ(rig.Output(), "abc 5\n7\n");
}

// ---- The interrupt ------------------------------------------------------

class PlainSignals : public ::testing::Test {
 protected:
  // Runs after a failed assertion as well, so a pending signal does not reach the next test.
  void TearDown() override { SetPendingSignalForTest(0); }
};

TEST_F(PlainSignals, InterruptStopsWritesReadsAndPauses) {
  test::Rig rig("line\n");
  rig.con().Write("shown");
  SetPendingSignalForTest(SIGINT);
  // The signal is looked at before anything is written, so "never" is missing from the output
  // below.
  EXPECT_THROW(rig.con().Write("never"), Interrupted);
  Str255 line;
  EXPECT_THROW(rig.con().ReadLine(line), Interrupted);
  EXPECT_THROW(rig.con().Pause(100), Interrupted);
  EXPECT_THROW(rig.con().ReadNumber(), Interrupted);
  // Called with the signal still pending: the mark must come out without throwing, unlike the
  // calls above it.
  rig.con().WriteInterruptMark();
  // Cleared so that the last read can succeed. It gets the whole line, which shows that the
  // interrupted reads took nothing from the input.
  SetPendingSignalForTest(0);
  EXPECT_EQ(rig.Output(), "shown^C\n");
  // The line was never taken.
  rig.con().ReadLine(line);
  EXPECT_EQ(line.str(), "line");
}

TEST_F(PlainSignals, TerminationCarriesItsSignal) {
  test::Rig rig;
  // Both signals end in Terminated, where SIGINT gives Interrupted. The number it carries tells
  // the catcher which of them came.
  for (int sig : {SIGTERM, SIGHUP}) {
    SetPendingSignalForTest(sig);
    try {
      rig.con().Pause(10);
      ADD_FAILURE() << "no Terminated for " << sig;
    } catch (const Terminated& t) {
      EXPECT_EQ(t.signal_number, sig);
    }
  }
}

}  // namespace
}  // namespace morv
