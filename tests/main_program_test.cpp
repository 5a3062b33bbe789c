// The built program from outside: --init, --help and --version, bad arguments,
// and the ways a plain run ends early. Skipped when the program is not built.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/disk.h"
#include "support/lists.h"
#include "words/catalog.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Names of entries of every kind, subdirectories included, so a stray file or directory shows up
// in a comparison. The set makes the result independent of the order in which the disk lists them.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Maps each file name to its bytes. Comparing two of these maps catches a changed byte, an added
// file and a removed one at once; entries that are not regular files are left out, and Listing
// covers those.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = ReadFile(e.path());
  }
  return out;
}

// The lines of a CR LF file; a last line without its CR LF is marked.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  // Text that ends in CR LF leaves `at` equal to the size, so no empty row is added after it, and
  // empty text gives no rows. "a\r\nb" gives "a" and "b<no CR LF>".
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    // A lone CR or LF is not a line end here and stays inside its row, which is why
    // ExpectFreshDefaults searches the rows for them.
    if (end == std::string::npos) {
      rows.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    rows.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

struct Result {
  // Starts outside the 0 to 255 range of exit statuses, so a result that was not filled in matches
  // no expected status.
  int status = -1;
  std::string out;
  std::string err;
};

class Program : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps gtest from running the test body, so the tests need no check of
  // their own.
  void SetUp() override { REQUIRE_MORV_BIN(); }

  // Runs the program in `cwd` with stdin from `input`, no terminal anywhere,
  // and MORV_DIR set to `morv_dir` (or unset, whatever the caller's shell has).
  Result Run(const fs::path& cwd, const std::vector<std::string>& args, const std::string& input = "",
             const std::optional<std::string>& morv_dir = std::nullopt) {
    // No value and an empty string are different cases: the first leaves MORV_DIR unset, the
    // second sets it to nothing. MorvDirIsTheDefaultForDashC relies on the difference.
    const test::Outcome o = test::RunMorv(args, input, {{"MORV_DIR", morv_dir}}, cwd.string());
    return Result{o.status, o.out, o.err};
  }
};

// Keeps the order of the catalog, because InitWritesTheSixFiles matches the nth line of output
// with the nth name.
const std::vector<std::string> kWordFileNames = [] {
  std::vector<std::string> names;
  for (const WordFile& f : kEditableWordFiles) names.emplace_back(f.name);
  return names;
}();

// Checks that `dir` holds the six word files and nothing else, each with its default number of
// lines. Only "actions" is compared word for word; the other five are checked for their shape.
void ExpectFreshDefaults(const fs::path& dir) {
  const std::map<std::string, std::size_t> rows = {{"memory", 40}, {"actions", 20}, {"maggot", 20},
                                                   {"bird", 21},   {"nord", 20},    {"verns", 20}};
  EXPECT_EQ(Listing(dir), (std::set<std::string>(kWordFileNames.begin(), kWordFileNames.end())));
  for (const auto& [name, count] : rows) {
    const std::string text = ReadFile(dir / name);
    // Guards the substr below: with fewer than two bytes the unsigned subtraction would wrap and
    // substr would throw. In this helper a failed ASSERT returns to the calling test, which goes
    // on.
    ASSERT_GE(text.size(), 2U) << name;
    // The count alone would miss a lost final line end, since SplitCrLf still returns an
    // unfinished last line as a row: 19 ended lines and one unended line also make 20.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
    const auto lines = SplitCrLf(text);
    EXPECT_EQ(lines.size(), count) << name;
    for (const auto& l : lines) {
      EXPECT_FALSE(l.empty()) << name;
      // Finds a bare CR or LF left over from the split, and the Ctrl-Z byte that DOS text files
      // used as an end mark.
      EXPECT_EQ(l.find_first_of("\r\n\x1a"), std::string::npos) << name << ": " << l;
    }
  }
  EXPECT_EQ(SplitCrLf(ReadFile(dir / "actions")), test::ActionWords());
}

TEST_F(Program, InitWritesTheSixFiles) {
  ScratchDir dir;
  const Result r = Run(dir.path(), {"--init"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ExpectFreshDefaults(dir.path());
  // One line per file, each saying it was created.
  std::istringstream lines(r.out);
  std::string line;
  std::size_t n = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(line.find("created"), std::string::npos) << line;
    // Surplus lines are only counted, not looked up, so too much output fails the count after the
    // loop instead of reading past the end of the names.
    if (n < kWordFileNames.size()) {
      EXPECT_NE(line.find(kWordFileNames[n]), std::string::npos) << line;
    }
    ++n;
  }
  EXPECT_EQ(n, 6U) << r.out;
}

TEST_F(Program, InitNeverTouchesAnExistingFile) {
  ScratchDir dir;
  WriteFile(dir.path() / "bird", "my own bird, no line end");
  // An empty file still counts as existing, so --init must not fill it with the defaults.
  WriteFile(dir.path() / "memory", "");
  // The bytes alone would not reveal a file rewritten with the same content; the time stamp does.
  const auto bird_time = fs::last_write_time(dir.path() / "bird");
  const Result r = Run(dir.path(), {"--init"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(dir.path() / "bird"), "my own bird, no line end");
  EXPECT_EQ(ReadFile(dir.path() / "memory"), "");
  EXPECT_EQ(fs::last_write_time(dir.path() / "bird"), bird_time);
  EXPECT_EQ(SplitCrLf(ReadFile(dir.path() / "nord")).size(), 20U);
  std::istringstream lines(r.out);
  std::string line;
  std::map<std::string, std::string> said;
  while (std::getline(lines, line)) {
    for (const auto& f : kWordFileNames) {
      if (line.find(f) != std::string::npos) said[f] = line;
    }
  }
  // Has to come before the lookups below, because operator[] on a name that was not mentioned
  // would quietly add an empty line for it.
  ASSERT_EQ(said.size(), 6U) << r.out;
  EXPECT_NE(said["bird"].find("kept"), std::string::npos) << said["bird"];
  EXPECT_NE(said["memory"].find("kept"), std::string::npos) << said["memory"];
  EXPECT_NE(said["nord"].find("created"), std::string::npos) << said["nord"];

  // A second --init keeps all six, byte for byte.
  const auto before = Contents(dir.path());
  const Result again = Run(dir.path(), {"--init"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(Contents(dir.path()), before);
  EXPECT_EQ(std::count(again.out.begin(), again.out.end(), '\n'), 6);
  EXPECT_EQ(again.out.find("created"), std::string::npos) << again.out;
}

TEST_F(Program, InitWithDirectoryAndIgnoredOptions) {
  ScratchDir elsewhere;
  ScratchDir dir;
  // --plain and --clock mean nothing to --init but must be accepted beside it, before or after.
  // The program starts in `elsewhere`, so the empty listing at the end proves that -C chose the
  // directory.
  const Result r = Run(elsewhere.path(), {"--plain", "--init", "--clock", "12:00:00.00", "-C", dir.path().string()});
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectFreshDefaults(dir.path());
  EXPECT_TRUE(Listing(elsewhere.path()).empty());
}

TEST_F(Program, HelpAndVersionIgnoreEverythingElse) {
  // Each row pairs --help or --version with something that would otherwise fail or write files: an
  // unknown option, a directory that is not there, an hour of 24, or --init. No row holds both
  // --help and --version, so the check below can tell which answer to expect.
  const std::vector<std::vector<std::string>> lines = {
      {"--help"},
      {"--bogus", "--help"},
      {"--init", "--help"},
      {"-C", "/no/such/dir", "--help"},
      {"--clock", "24:00:00.00", "--version"},
      {"--version", "--init"},
  };
  for (const auto& args : lines) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    ScratchDir dir;
    const Result r = Run(dir.path(), args);
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_EQ(r.err, "") << shown;
    EXPECT_TRUE(Listing(dir.path()).empty()) << shown << ": --init ran";
    const bool version = std::find(args.begin(), args.end(), "--version") != args.end();
    if (version) {
      // rfind with position 0 can match only at the very start, so this tests for a prefix; npos
      // would mean no match.
      EXPECT_EQ(r.out.rfind("morv ", 0), 0U) << r.out;
    } else {
      EXPECT_NE(r.out.find("morv --init [-C DIR]"), std::string::npos) << r.out;
    }
  }
}

TEST_F(Program, BadArgumentsGiveOneLineAndStatus64) {
  // The clock rows fail for different reasons: hour 24 and minute 60 are out of range, "1" is an
  // hour of one digit, and ".0" has one digit of hundredths. The bare --clock and -C lack their
  // value.
  const std::vector<std::vector<std::string>> lines = {
      {"--bogus"},
      {"--init", "--bogus"},
      {"--clock", "24:00:00.00"},
      {"--clock", "12:60:00.00"},
      {"--clock", "1:00:00.00"},
      {"--clock", "12:00:00.0"},
      {"--clock"},
      {"-C"},
      {"--init", "-C", "memory/cannot/be/made"},  // under a file
      {"-C", "/no/such/dir", "--plain"},
  };
  for (const auto& args : lines) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    ScratchDir dir;
    // Serves twice: as a regular file it blocks the directory path "memory/cannot/be/made", and
    // its unchanged bytes show that a refused command wrote nothing.
    WriteFile(dir.path() / "memory", "kept as it is\r\n");
    // Input is supplied so that the refusal cannot be mistaken for a run that met the end of its
    // input, which exits with 1.
    const Result r = Run(dir.path(), args, "some input\n");
    EXPECT_EQ(r.status, 64) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ": " << r.err;
    EXPECT_EQ(r.err.back(), '\n') << shown;
    EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"memory"})) << shown;
    EXPECT_EQ(ReadFile(dir.path() / "memory"), "kept as it is\r\n") << shown;
  }
}

TEST_F(Program, AMissingWordFileIsRuntimeError2WithAHint) {
  ScratchDir dir;
  const Result r = Run(dir.path(), {"--plain", "--clock", "12:00:00.00"});
  // The exit status repeats the number in the report; 2 is ENOENT, no such file.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("Runtime error 2 at ", 0), 0U) << r.out;
  ASSERT_GE(r.out.size(), 2U);
  EXPECT_EQ(r.out.substr(r.out.size() - 2), ".\n") << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.err.find("morv --init"), std::string::npos) << r.err;
  // Both ways of pointing at a directory that has them.
  EXPECT_NE(r.err.find("-C DIR"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("MORV_DIR"), std::string::npos) << r.err;
  EXPECT_TRUE(Listing(dir.path()).empty());
}

TEST_F(Program, InitMakesAMissingDirectoryWithItsParentsAndSaysSo) {
  ScratchDir top;
  const fs::path world = top.path() / "worlds" / "second";
  const Result r = Run(top.path(), {"--init", "-C", world.string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("created directory " + world.string() + "\n", 0), 0U) << r.out;
  // Seven lines: one for the directory and one for each of the six files.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << r.out;
  ExpectFreshDefaults(world);
  // The second time the directory is there: nothing is said of it, nothing is touched.
  WriteFile(world / "memory", "learned\r\n");
  // The same directory as before, now given as a relative path, which resolves against the working
  // directory `top`.
  const Result again = Run(top.path(), {"--init", "-C", "worlds/second"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("directory"), std::string::npos) << again.out;
  EXPECT_EQ(ReadFile(world / "memory"), "learned\r\n");
  // Only --init makes directories; a run or a reset is refused, as before.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--plain", "-C", "worlds/third"},
                                               {"--reset", "--yes", "-C", "worlds/third"}}) {
    // The reset row carries --yes, so its refusal comes from the missing directory (64) and not
    // from a missing confirmation (65).
    const Result refused = Run(top.path(), args, "bob\n");
    EXPECT_EQ(refused.status, 64) << args[0];
    EXPECT_FALSE(fs::exists(top.path() / "worlds" / "third")) << args[0];
  }
}

TEST_F(Program, MorvDirIsTheDefaultForDashC) {
  ScratchDir here;
  ScratchDir env_dir;
  ScratchDir dash_c;
  // --init follows MORV_DIR, and -C wins over it.
  Result r = Run(here.path(), {"--init"}, "", env_dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectFreshDefaults(env_dir.path());
  r = Run(here.path(), {"--init", "-C", dash_c.path().string()}, "", env_dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  ExpectFreshDefaults(dash_c.path());
  EXPECT_TRUE(Listing(here.path()).empty());
  // A whole run reads and writes there.
  r = Run(here.path(), {"--plain", "--clock", "12:00:00.00"}, "bob\n" + std::string(400, 'x') + "\n", "");
  // Status 2 rather than 64 shows that an empty value is treated as unset: the run stays in
  // `here`, which has no word files, instead of being refused for a bad directory.
  EXPECT_EQ(r.status, 2) << "an empty MORV_DIR is no directory: " << r.err;
  std::string input = "bob\n";
  // Far more lines than a run needs, each with END as its last word, so the run ends before the
  // input does.
  for (int i = 0; i < 200; ++i) input += "the END\n";
  const auto dash_c_before = Contents(dash_c.path());
  r = Run(here.path(), {"--plain", "--clock", "12:00:00.00"}, input, env_dir.path().string());
  EXPECT_EQ(r.status, 0) << r.err;
  // The dump is not among the files --init writes, so finding it here proves that the run wrote to
  // the directory named by MORV_DIR.
  EXPECT_TRUE(fs::exists(env_dir.path() / "fecalmatter.dmp"));
  EXPECT_EQ(Contents(dash_c.path()), dash_c_before);
  EXPECT_TRUE(Listing(here.path()).empty());
  // A MORV_DIR that cannot be entered is a bad argument that names where it came from.
  r = Run(here.path(), {"--plain"}, "bob\n", (here.path() / "nowhere").string());
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("MORV_DIR"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(Program, ResetPutsTheDefaultMemoryBackOnlyWhenTold) {
  ScratchDir dir;
  ASSERT_EQ(Run(dir.path(), {"--init"}).status, 0);
  const auto fresh = Contents(dir.path());
  WriteFile(dir.path() / "memory", "A WET BADGER\r\n");
  // "bird" is changed as well; if it still held its default, a reset that wrongly restored it
  // would go unnoticed.
  WriteFile(dir.path() / "bird", "my own bird\r\n");
  const auto learned = Contents(dir.path());

  // Standard input is a file here: nobody to ask, so nothing is replaced.
  Result r = Run(dir.path(), {"--reset"}, "y\n");
  EXPECT_EQ(r.status, 65);
  EXPECT_NE(r.out.find("replaces memory in "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
  EXPECT_EQ(Contents(dir.path()), learned);

  r = Run(dir.path(), {"--reset", "--yes", "--plain", "--clock", "12:00:00.00"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Counts the lines of the memory being replaced, here the single "A WET BADGER", not those of
  // the default.
  EXPECT_NE(r.out.find("(1 line)"), std::string::npos) << r.out;
  // Starts from the learned files and swaps in only the default memory, so one comparison checks
  // both the replacement and that the rest was left alone.
  auto expected = learned;
  expected["memory"] = fresh.at("memory");
  EXPECT_EQ(Contents(dir.path()), expected);
  EXPECT_EQ(Listing(dir.path()).size(), 6U);
}

TEST_F(Program, EndOfInputSavesNothingAndExits1) {
  ScratchDir dir;
  ASSERT_EQ(Run(dir.path(), {"--init"}).status, 0);
  const auto before = Contents(dir.path());
  const Result r = Run(dir.path(), {"--plain", "--clock", "12:00:00.00"}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morv: end of input\n");
  EXPECT_FALSE(r.out.empty());              // the introduction was shown up to the first read
  EXPECT_EQ(Contents(dir.path()), before);  // no "memory" written, no dump
}

}  // namespace
}  // namespace morv
