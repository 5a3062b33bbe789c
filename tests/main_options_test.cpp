/*
 * Runs tables of argument lists through ParseOptions, whose result holds either Options or
 * BadArguments, and checks which of the two came back. Accepted lines are compared field by field
 * with the expected options, while rejected ones must carry a one-line message with a fixed
 * prefix. Further tests fill Options by hand to see how WordDirectory ranks its two sources, and
 * measure the help and version texts. Each test builds its own data, so their order does not
 * matter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "main/options.h"

namespace morv {
namespace {

using Args = std::vector<std::string>;

// Turns a time of day into the milliseconds that the clock option is expected to hold. Hundredths
// count ten each: 12:34:56.78 is 45296 seconds, so 45296000 + 780 = 45296780. The largest accepted
// time, 23:59:59.99, gives 86399990, which fits an int before the cast.
constexpr std::uint32_t Ms(int h, int m, int s, int cs) {
  return static_cast<std::uint32_t>(((h * 60 + m) * 60 + s) * 1000 + cs * 10);
}

// One accepted line and the options it must give. There is no column for yes, which
// YesIsSetOnlyByItsOwnWord checks instead.
struct GoodCase {
  Args args;
  Options::Mode mode;
  std::optional<std::string> dir;
  bool plain;
  // Empty means that no --clock was given. That must stay distinct from 0, which is what
  // 00:00:00.00 gives.
  std::optional<std::uint32_t> clock;
};

TEST(ParseOptions, AcceptedCommandLines) {
  using M = Options::Mode;
  const GoodCase cases[] = {
      {{}, M::Play, std::nullopt, false, std::nullopt},
      {{"--plain"}, M::Play, std::nullopt, true, std::nullopt},
      {{"-C", "words"}, M::Play, "words", false, std::nullopt},
      {{"-Cwords"}, M::Play, "words", false, std::nullopt},
      {{"--clock", "12:34:56.78"}, M::Play, std::nullopt, false, Ms(12, 34, 56, 78)},
      {{"--clock", "00:00:00.00"}, M::Play, std::nullopt, false, 0U},
      {{"--clock", "23:59:59.99"}, M::Play, std::nullopt, false, Ms(23, 59, 59, 99)},
      {{"-C", "d", "--plain", "--clock", "01:02:03.04"}, M::Play, "d", true, Ms(1, 2, 3, 4)},
      {{"--clock", "01:02:03.04", "--plain", "-C", "d"}, M::Play, "d", true, Ms(1, 2, 3, 4)},
      // A repeated option counts as its last occurrence.
      {{"-C", "first", "-C", "second"}, M::Play, "second", false, std::nullopt},
      {{"--clock", "01:00:00.00", "--clock", "02:00:00.00"}, M::Play, std::nullopt, false, Ms(2, 0, 0, 0)},
      {{"--plain", "--plain"}, M::Play, std::nullopt, true, std::nullopt},
      {{"--init"}, M::Init, std::nullopt, false, std::nullopt},
      {{"--init", "-C", "dir"}, M::Init, "dir", false, std::nullopt},
      {{"-C", "dir", "--init", "--init"}, M::Init, "dir", false, std::nullopt},
      {{"--init", "--plain", "--clock", "12:00:00.00"}, M::Init, std::nullopt, true, Ms(12, 0, 0, 0)},
      {{"--reset"}, M::Reset, std::nullopt, false, std::nullopt},
      {{"--reset", "--yes", "-C", "dir"}, M::Reset, "dir", false, std::nullopt},
      {{"--yes", "--reset", "--reset"}, M::Reset, std::nullopt, false, std::nullopt},
      // --help and --version win over everything else on the line.
      {{"--help"}, M::Help, std::nullopt, false, std::nullopt},
      {{"--version"}, M::Version, std::nullopt, false, std::nullopt},
      {{"--bogus", "--help"}, M::Help, std::nullopt, false, std::nullopt},
      {{"--help", "--bogus"}, M::Help, std::nullopt, false, std::nullopt},
      {{"--clock", "99:99:99.99", "--version"}, M::Version, std::nullopt, false, std::nullopt},
      {{"--init", "-C", "/no/such/dir", "--help"}, M::Help, std::nullopt, false, std::nullopt},
      {{"--version", "-C"}, M::Version, std::nullopt, false, std::nullopt},
      {{"--clock", "--help"}, M::Help, std::nullopt, false, std::nullopt},
  };
  for (const GoodCase& c : cases) {
    std::string line;
    // The quotes keep an empty argument, or one with a space in it, visible in a failure message.
    for (const auto& a : c.args) line += "'" + a + "' ";
    const auto parsed = ParseOptions(c.args);
    const Options* o = std::get_if<Options>(&parsed);
    // This has to be an ASSERT, because the lines below dereference o. The message is evaluated
    // only on failure, so std::get is not tried on a line that was accepted.
    ASSERT_NE(o, nullptr) << line << ": " << std::get<BadArguments>(parsed).message;
    EXPECT_EQ(o->mode, c.mode) << line;
    if (c.mode == M::Help || c.mode == M::Version) continue;  // nothing else matters then
    EXPECT_EQ(o->dir, c.dir) << line;
    EXPECT_EQ(o->plain, c.plain) << line;
    EXPECT_EQ(o->clock, c.clock) << line;
  }
}

TEST(ParseOptions, BadCommandLines) {
  // Several rows sit just outside an accepted one: 24:00:00.00 follows the last valid time,
  // 1:00:00.00 lacks a digit, and --Plain differs in case alone. Others are valid words in a bad
  // combination, such as --yes without --reset, or --init together with --reset.
  const Args cases[] = {
      {"--bogus"},
      {"-x"},
      {"-"},
      {""},
      {"plain"},
      {"--Plain"},
      {"--plain", "extra"},
      {"--clock"},
      {"--plain", "--clock"},
      {"--clock", "24:00:00.00"},
      {"--clock", "12:60:00.00"},
      {"--clock", "12:00:60.00"},
      {"--clock", "1:00:00.00"},
      {"--clock", "12:00:00.0"},
      {"--clock", "12:00:00"},
      {"--clock", ""},
      {"--clock", "12:00:00.00", "--clock", "noon"},  // the last one counts, and it is bad
      {"-C"},
      {"--plain", "-C"},
      {"-C", ""},
      {"--init", "--bogus"},
      {"--init", "--reset"},
      {"--reset", "-C", "d", "--init"},
      {"--yes"},
      {"--init", "--yes"},
      // --init and --reset ignore these options, but only once they are checked.
      {"--init", "--clock", "bad"},
      {"--init", "--transcript", ""},
      {"--reset", "--yes", "--clock", "25:00:00.00"},
      {"--plain", "--yes"},
      {"--reset", "--Yes"},
  };
  for (const Args& args : cases) {
    std::string line;
    for (const auto& a : args) line += "'" + a + "' ";
    const auto parsed = ParseOptions(args);
    const BadArguments* bad = std::get_if<BadArguments>(&parsed);
    ASSERT_NE(bad, nullptr) << line << " was accepted";
    // One line for standard error: the program adds the line end.
    EXPECT_FALSE(bad->message.empty()) << line;
    EXPECT_EQ(bad->message.find('\n'), std::string::npos) << line;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(bad->message.rfind("morv: ", 0), 0U) << bad->message;
  }
}

TEST(ParseOptions, YesIsSetOnlyByItsOwnWord) {
  // The first pair names its type so that the element type of the list can be deduced; the second,
  // a bare braced list, is converted to it.
  for (const auto& [args, yes] : {std::pair<Args, bool>{{"--reset"}, false}, {{"--reset", "--yes"}, true}}) {
    const auto parsed = ParseOptions(args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    EXPECT_EQ(std::get<Options>(parsed).yes, yes) << args.size();
  }
}

TEST(WordDirectory, DashCWinsThenMorvDirThenTheCurrentDirectory) {
  struct Case {
    std::optional<std::string> dash_c;
    // A pointer rather than a string, so that null (unset) and "" (set but empty) can be separate
    // cases. Both lead to no directory unless -C gives one.
    const char* morv_dir;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, nullptr, std::nullopt},
      {std::nullopt, "", std::nullopt},  // set but empty counts as unset
      {std::nullopt, "/home/me/morv", "/home/me/morv"},
      {std::nullopt, "rel dir", "rel dir"},
      {"words", nullptr, "words"},
      {"words", "/home/me/morv", "words"},
      {"words", "", "words"},
  };
  for (const Case& c : cases) {
    Options o;
    o.dir = c.dash_c;
    // The null check in the message matters, since streaming a null character pointer is
    // undefined.
    EXPECT_EQ(WordDirectory(o, c.morv_dir), c.expected)
        << c.dash_c.value_or("(no -C)") << " / " << (c.morv_dir != nullptr ? c.morv_dir : "(unset)");
  }
}

TEST(ParseOptions, HelpFitsOneScreen) {
  // At most 24 lines of at most 78 columns: it reads whole on an 80x25 screen,
  // the shell's next prompt included.
  const std::string help = HelpText();
  std::size_t start = 0;
  int line = 1;
  // Each pass takes one line, from start up to its line end, then moves start past that.
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // Text after the last line end fails here. Stopping also keeps the loop finite: npos + 1 wraps
    // to 0, which would start again from the top.
    ASSERT_NE(end, std::string::npos);
    const std::string text = help.substr(start, end - start);
    EXPECT_LE(text.size(), 78U) << "line " << line << ": " << text;
    EXPECT_EQ(text.find('\t'), std::string::npos) << "line " << line;
    // Plain ASCII only, so that the byte count above equals the columns on screen. Bytes from 128
    // up fail whether char is signed or not.
    for (char ch : text) EXPECT_TRUE(ch >= 32 && ch < 127) << "line " << line << ": " << text;
    start = end + 1;
    ++line;
  }
  // The counter starts at 1 and rises after each line, so line - 1 is the number of lines read.
  EXPECT_LE(line - 1, 24) << help;
  // Everything a player can ask of the command line is still there.
  for (const char* piece : {"--reset [--yes] [-C DIR]", "MORV_DIR", "65"}) {
    EXPECT_NE(help.find(piece), std::string::npos) << piece;
  }
}

TEST(ParseOptions, HelpAndVersionTexts) {
  const std::string help = HelpText();
  EXPECT_NE(help.find("morv [-C DIR] [--plain] [--clock HH:MM:SS.CC]"), std::string::npos) << help;
  EXPECT_NE(help.find("morv --init [-C DIR]"), std::string::npos);
  EXPECT_NE(help.find("morv --help | --version"), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
  const std::string version = VersionText();
  EXPECT_EQ(version.rfind("morv ", 0), 0U) << version;
  EXPECT_EQ(version.back(), '\n');
  // The first line end is also the last character, so the version is exactly one line.
  EXPECT_EQ(version.find('\n'), version.size() - 1);
}

}  // namespace
}  // namespace morv
