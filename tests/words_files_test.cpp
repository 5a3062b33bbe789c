/*
 * Checks how word files get from an in-memory file system into the row tables of a State, and how
 * the memory table gets back to disk. A Rig supplies the device, files and clock. The kLoaders
 * table pairs every loader with its file, row count and row accessor, so most tests loop over it
 * and compare whole tables through Rows and Padded. Thin file system wrappers count bytes, set
 * stamps or inject errors where the plain in-memory files can't show what a load did. The last
 * tests hold the production lists of names and default rows against the same table, entry by
 * entry.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "console/errors.h"
#include "support/harness.h"
#include "support/memfs.h"
#include "words/catalog.h"
#include "words/defaults.h"
#include "words/wordfiles.h"
#include "support/lists.h"

namespace morv {
namespace {

using test::CrLf;
using test::Numbered;
using test::Rig;

// One loader: its file, its table's rows as the loader fills them, and RowIndex after it.
struct Loader {
  // The key for LoaderFor, the name under which tests store the content, and a text that a load
  // error's location has to contain.
  const char* file;
  void (*load)(Device&);
  // The number of the last row. Rows count from 1, so this is also the RowIndex a load leaves
  // behind.
  int rows;
  std::string_view (*row)(const State&, int);
  // Failure tests look for this name in IoError::location, and WordFileList compares it with the
  // load field of kWordFiles.
  const char* operation;
};

// The order matters: WordFileList and SixFilesOfTheRightSizes compare entry i here with entry i of
// kWordFiles and DefaultWordFiles, and the latter takes index 1 to be "actions". A new loader has
// to go in at the same position in all three.
const Loader kLoaders[] = {
    {"memory", LoadMemory, 40, [](const State& s, int r) -> std::string_view { return s.memory[r]; }, "LoadMemory"},
    {"actions", LoadActions, 20, [](const State& s, int r) -> std::string_view { return s.actions[r]; }, "LoadActions"},
    {"maggot", LoadMaggot, 20, [](const State& s, int r) -> std::string_view { return s.maggot[r]; }, "LoadMaggot"},
    {"bird", LoadBird, 21, [](const State& s, int r) -> std::string_view { return s.bird[r]; }, "LoadBird"},
    {"nord", LoadNord, 20, [](const State& s, int r) -> std::string_view { return s.nord[r]; }, "LoadNord"},
    {"verns", LoadVerns, 20, [](const State& s, int r) -> std::string_view { return s.verns[r]; }, "LoadVerns"},
};

// Returns a reference into kLoaders, not a copy, so a caller can tell loaders apart by address. An
// unknown name throws, which fails the test that misspelt it instead of quietly checking another
// table.
const Loader& LoaderFor(const std::string& file) {
  for (const Loader& l : kLoaders) {
    if (file == l.file) return l;
  }
  throw std::logic_error("no loader for " + file);
}

// Copies rows 1 to l.rows into strings, so out[0] is row 1. Row 0 is left out; tests that care
// about memory row 0 check it separately.
std::vector<std::string> Rows(const State& s, const Loader& l) {
  std::vector<std::string> out;
  for (int r = 1; r <= l.rows; ++r) out.emplace_back(l.row(s, r));
  return out;
}

// The expected rows: the given ones first, every later row empty.
std::vector<std::string> Padded(std::vector<std::string> rows, int n) {
  // Growing the vector appends empty strings, so {"A"} with n = 20 becomes "A" and 19 empty rows.
  // It would also cut a list longer than n, so expected lists must not exceed the table.
  rows.resize(static_cast<std::size_t>(n));
  return rows;
}

// Gives each row a text of its own, so that a row left over or moved shows up in a comparison.
// Memory starts at row 0 because loading, saving and clearing must all leave that row alone, and
// bird runs to 21.
void FillEverything(State& st) {
  for (int r = 0; r <= 40; ++r) st.memory.Set(r, "memory " + std::to_string(r));
  for (int r = 1; r <= 21; ++r) st.bird.Set(r, "bird " + std::to_string(r));
  for (int r = 1; r <= 20; ++r) {
    st.actions.Set(r, "action " + std::to_string(r));
    st.verns.Set(r, "vern " + std::to_string(r));
    st.maggot.Set(r, "maggot " + std::to_string(r));
    st.nord.Set(r, "nord " + std::to_string(r));
  }
  for (int r = 1; r <= 5; ++r) st.ed_first.Set(r, "ed " + std::to_string(r));
}

// ---- The reading rules --------------------------------------------------

struct ReadCase {
  const char* name;
  const char* file;
  // A std::string rather than a C string, because one case contains a NUL byte and passes its
  // length explicitly.
  std::string content;
  std::vector<std::string> rows;  // the first rows; all later ones are empty
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing parameter;
// without it the report would show the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name << " (" << c.file << ")"; }

class ReadingRules : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadingRules, FillRows) {
  const ReadCase& c = GetParam();
  const Loader& l = LoaderFor(c.file);
  Rig rig;
  rig.fs().files[c.file] = c.content;
  l.load(rig.d());
  // Compares the whole table, so a case also fails when a row beyond the listed ones holds text.
  EXPECT_EQ(Rows(rig.st(), l), Padded(c.rows, l.rows));
  EXPECT_EQ(rig.fs().open_count(), 0U);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// CR ends a row and one LF right after it is swallowed; any other LF is data, so "A\r\n\nB" gives
// "A" and "\nB". Rows keep 255 bytes: 100 times "abcd\n" is a single 500-byte line, cut to 51
// copies. 4095 bytes plus CR fill 4096, which puts the LF into the next block. Ctrl-Z ends the
// file wherever it stands, even in the dropped part of a long line. The literals "\x1a" "CD" are
// split because a hex escape would otherwise take C and D as digits.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadingRules,
    ::testing::Values(
        ReadCase{"crlf", "maggot", "ONE\r\nTWO WORDS\r\n", {"ONE", "TWO WORDS"}},
        ReadCase{"no final line end", "maggot", "ONE\r\nTWO", {"ONE", "TWO"}},
        ReadCase{"cr at the very end", "maggot", "ONE\r", {"ONE"}},
        ReadCase{"cr alone ends lines", "maggot", "A\rB\rC", {"A", "B", "C"}},
        ReadCase{"cr cr gives an empty row", "maggot", "A\r\rB\r\n", {"A", "", "B"}},
        ReadCase{"cr lf cr lf", "maggot", "A\r\n\r\nB\r\n", {"A", "", "B"}},
        ReadCase{"second lf is a character", "maggot", "A\r\n\nB\r\n", {"A", "\nB"}},
        ReadCase{"lf before cr is a character", "maggot", "A\n\rB", {"A\n", "B"}},
        ReadCase{"lf alone", "bird", "one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
        ReadCase{"lf alone, long", "bird", Repeat("abcd\n", 100), {Repeat("abcd\n", 51)}},
        ReadCase{"300-byte line", "bird", std::string(300, 'x') + "\r\nnext\r\n",
                 {std::string(255, 'x'), "next"}},
        ReadCase{"255 bytes", "bird", std::string(255, 'y') + "\r\nnext\r\n", {std::string(255, 'y'), "next"}},
        ReadCase{"256 bytes", "bird", std::string(255, 'y') + "Z\r\nnext\r\n", {std::string(255, 'y'), "next"}},
        ReadCase{"cr lf across a read boundary", "bird", std::string(4095, 'a') + "\r\nb\r\n",
                 {std::string(255, 'a'), "b"}},
        ReadCase{"ctrl-z inside a row", "nord", "AB\x1a" "CD\r\nEF\r\n", {"AB"}},
        ReadCase{"ctrl-z after a cr", "nord", std::string("A\r\x1a\nB\r\n"), {"A"}},
        ReadCase{"ctrl-z first", "nord", "\x1a" "A\r\nB\r\n", {}},
        ReadCase{"ctrl-z past 255 bytes", "nord", std::string(300, 'q') + "\x1a\r\nB\r\n", {std::string(255, 'q')}},
        ReadCase{"empty file", "maggot", "", {}},
        ReadCase{"lone lf", "maggot", "\n", {"\n"}},
        ReadCase{"more lines than rows", "actions", CrLf(Numbered("w", 25)), Numbered("w", 20)},
        ReadCase{"bird takes 21", "bird", CrLf(Numbered("b", 22)), Numbered("b", 21)},
        ReadCase{"bytes pass unchanged", "verns", std::string("\x00\x01\t\x7f\xe1\xff \r\n", 9),
                 {std::string("\x00\x01\t\x7f\xe1\xff ", 7)}},
        ReadCase{"blank rows keep their spaces", "verns", "  \r\n \r\nEND \r\n", {"  ", " ", "END "}},
        ReadCase{"30-line memory", "memory", CrLf(Numbered("line ", 30)), Numbered("line ", 30)},
        // A line of up to 1 MiB is read like any overlong line; one byte more
        // and the rest of the file counts as missing.
        ReadCase{"a line of 1 MiB", "bird", std::string(1 << 20, 'm') + "\r\nnext\r\n",
                 {std::string(255, 'm'), "next"}},
        ReadCase{"a line of 1 MiB and a byte", "bird", std::string((1 << 20) + 1, 'm') + "\r\nnext\r\n",
                 {std::string(255, 'm')}},
        ReadCase{"1 MiB of line feeds", "nord", std::string((1 << 20) + 1, '\n') + "\r\nnext\r\n",
                 {std::string(255, '\n')}},
        ReadCase{"short rows, then a line of 2 MiB", "maggot", "A\r\nB\r\n" + std::string(2 << 20, 'z') + "\r\nC\r\n",
                 {"A", "B", std::string(255, 'z')}}),
    [](const ::testing::TestParamInfo<ReadCase>& param_info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "300-byte
      // line" becomes "300_byte_line". Case names must stay distinct after this mapping. The cast
      // matters because isalnum is undefined for negative char values.
      std::string n;
      for (const char* p = param_info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST(Loaders, EachFillsItsOwnTableAndSetsRowIndex) {
  const std::pair<const char*, int> row_index[] = {{"memory", 40}, {"actions", 20}, {"maggot", 20},
                                                   {"bird", 21},   {"nord", 20},    {"verns", 20}};
  for (const auto& [file, want] : row_index) {
    const Loader& l = LoaderFor(file);
    Rig rig;
    // 45 lines are more than the largest table takes, so each loader fills its last row and has to
    // leave the surplus unread.
    rig.fs().files[file] = CrLf(Numbered(std::string(file) + " ", 45));
    rig.st().memory.Set(0, "row zero");
    // No load ends on -7, so the check below can't pass on a value that was there before.
    rig.st().row_index = -7;
    l.load(rig.d());
    EXPECT_EQ(rig.st().row_index, want) << file;
    EXPECT_EQ(Rows(rig.st(), l), Numbered(std::string(file) + " ", l.rows)) << file;
    EXPECT_EQ(rig.st().memory[0], "row zero") << file;
    // No other table took anything.
    for (const Loader& other : kLoaders) {
      // Compares addresses, which works because LoaderFor returns the element of kLoaders itself.
      if (&other == &l) continue;
      EXPECT_EQ(Rows(rig.st(), other), Padded({}, other.rows)) << file << " touched " << other.file;
    }
    EXPECT_EQ(rig.fs().open_count(), 0U);
    EXPECT_EQ(rig.Output(), "");
  }
}

TEST(Loaders, AShortFileEmptiesTheRowsItDoesNotReach) {
  for (const Loader& l : kLoaders) {
    Rig rig;
    // Two lines against at least 20 rows: rows 3 onward must end up empty, or words from an
    // earlier load would survive beside the new ones.
    rig.fs().files[l.file] = CrLf({"first", "second"});
    FillEverything(rig.st());  // the table full first, as a run would have it
    l.load(rig.d());
    EXPECT_EQ(Rows(rig.st(), l), Padded({"first", "second"}, l.rows)) << l.file;
  }
}

TEST(Loaders, DefaultFilesLoadAsTheirRows) {
  Rig rig;
  rig.SetDefaultFiles();
  for (const DefaultWordFile& f : DefaultWordFiles()) {
    const Loader& l = LoaderFor(std::string(f.name));
    l.load(rig.d());
    // The default rows are string views; they are turned into strings so that they compare with
    // what Rows returns. No padding is applied, so a default file that is a row short fails here.
    const std::vector<std::string> want(f.rows.begin(), f.rows.end());
    EXPECT_EQ(Rows(rig.st(), l), want) << f.name;
  }
}

// Counts the bytes handed out by reads of the file system it wraps.
class ByteCounter final : public PassingFileSystem {
 public:
  using PassingFileSystem::PassingFileSystem;
  std::size_t bytes = 0;
  // Counts only after a successful read, and counts got rather than max, so a short read adds just
  // the bytes it delivered.
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override {
    const int err = PassingFileSystem::Read(fd, buf, max, got);
    if (err == 0) bytes += got;
    return err;
  }
};

TEST(Loaders, ReadNoFurtherThanTheirRowsNeed) {
  // Whatever follows, a loader stops reading once its last row is filled, or
  // 1 MiB into a line without end: the cost of a load has a bound.
  constexpr std::size_t kMiB = 1 << 20;
  // Reads come in blocks, so a loader may fetch somewhat more than it uses. The allowance is 64
  // KiB, small beside the 16 MiB that would be read without a bound.
  constexpr std::size_t kSlack = 64 << 10;  // what one read may take beyond the need
  const std::string garbage(16 * kMiB, 'g');
  struct Case {
    const char* name;
    std::string content;
    // A lower bound on the bytes a correct load has to fetch: at least 4 for each of the 20 short
    // lines, or 3 for "A\r\n" plus the 1 MiB after which an endless line is given up.
    std::size_t needed;
  };
  const Case cases[] = {
      {"20 rows, then 16 MiB", CrLf(Numbered("w", 20)) + garbage, 20 * 4},
      {"one line of 16 MiB", garbage, kMiB},
      {"a short row, then 16 MiB of line feeds", "A\r\n" + std::string(16 * kMiB, '\n'), kMiB + 3},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.fs().files["actions"] = c.content;
    ByteCounter counted(rig.fs());
    // The rig's own device reads the plain files, so a second device is built on the same console
    // with the counting wrapper in between.
    auto d = std::make_unique<Device>(rig.con(), counted);
    LoadActions(*d);
    // The lower bound shows that the reads really went through the counter; without it a count of
    // 0 would pass the upper one.
    EXPECT_GE(counted.bytes, c.needed) << c.name;
    EXPECT_LE(counted.bytes, c.needed + kSlack) << c.name;
    EXPECT_EQ(rig.fs().open_count(), 0U) << c.name;
  }
}

// The in-memory files, with a stamp and a clock the test sets, counting opens.
class Stamped final : public PassingFileSystem {
 public:
  explicit Stamped(MemFileSystem& inner) : PassingFileSystem(inner) {}
  // Returned by Stat as it stands, whatever the in-memory file holds. That lets a step change the
  // bytes without the stamp, or the stamp without the bytes.
  FileStamp stamp;
  // 0 lets Stat succeed; any other value is returned as its error and the caller's stamp is left
  // unwritten.
  int stat_error = 0;
  std::int64_t now = 0;
  int opens = 0;
  int stats = 0;
  // Counts before passing the call on, so an open that fails is counted too.
  int Open(const std::string& p, int f, mode_t m, int& fd) override {
    ++opens;
    return PassingFileSystem::Open(p, f, m, fd);
  }
  int Stat(const std::string& /*p*/, FileStamp& s) override {
    ++stats;
    if (stat_error != 0) return stat_error;
    s = stamp;
    return 0;
  }
  std::int64_t Now() override { return now; }
};

TEST(Loaders, ActionsIsReadOnlyWhenItsStampChanged) {
  // "actions" is asked for at every main cycle: one stat, and a read only
  // when the stamp differs from the last read's, or when the file's latest
  // time lies within two seconds of that read (a coarse clock may give a
  // change after the read the same stamp), or when it is not a regular file.
  // Read or not, the rows are those a fresh read gives, and RowIndex is 20.
  constexpr std::int64_t kSec = 1'000'000'000;
  const std::string full = CrLf(Numbered("act", 20));
  // Same length as full with one byte changed, so the size can't give the difference away: only a
  // new read can.
  std::string same_size = full;
  same_size[5] = 'X';
  const std::string longer = CrLf(Numbered(std::string(300, 'w'), 20));  // past the first 4 KiB
  const std::string long_line = std::string(2 << 20, 'z');               // over the 1 MiB a read may take
  struct Step {
    const char* name;
    std::string content;
    // A plain function pointer, so the lambdas must not capture; kSec is usable inside them
    // because it is a constexpr constant.
    void (*change)(Stamped&);  // to the stamp, the clock, or the table before the load
    bool read;                 // the file is opened
  };
  // 10 s is well beyond the two-second window, so a step using this moves the clock without itself
  // giving a reason to read.
  auto later = [](Stamped& f) { f.now += 10 * kSec; };
  // The steps build on each other: stamp, clock and remembered rows carry over, so moving or
  // removing one changes what later ones test. Where read is false, the content equals that of the
  // step before, since kept rows are compared with a fresh read of it.
  const Step steps[] = {
      {"the first load", full, later, true},
      {"nothing changed", full, later, false},
      {"nothing changed, again", full, later, false},
      {"a longer file", longer, [](Stamped& f) { f.stamp.size += 1; }, true},
      {"a new modification time", same_size, [](Stamped& f) { f.stamp.modified_ns += 1; }, true},
      {"a new change time (permissions)", full, [](Stamped& f) { f.stamp.changed_ns += 1; }, true},
      {"another inode (replaced)", same_size, [](Stamped& f) { f.stamp.inode += 1; }, true},
      {"another device", full, [](Stamped& f) { f.stamp.device += 1; }, true},
      {"a line of 2 MiB", long_line, [](Stamped& f) { f.stamp.size = 2 << 20; }, true},
      {"the same line of 2 MiB", long_line, later, false},
      {"changed within 2 s before the clock", full,
       [](Stamped& f) {
         // The size need not match the content. It only makes the stamp differ from the previous
         // step's; the rows still have to come from the whole file.
         f.stamp.size = 1;
         // The clock stands at 140 s here, so the file changed at 139 s and is read at 140 s. The
         // next step, at 140.5 s, must read again because that last read was 1 s after the change.
         // The read at 140.5 s was still only 1.5 s after it, so 142.5 s reads once more. That one
         // is 3.5 s after the change, and the load at 152.5 s keeps the rows.
         f.stamp.modified_ns = f.now - kSec;
       },
       true},
      {"new bytes under the same stamp, within 2 s of the last read", same_size,
       [](Stamped& f) { f.now += kSec / 2; }, true},
      {"2 s after it, read once more", same_size, [](Stamped& f) { f.now += 2 * kSec; }, true},
      {"then kept", same_size, later, false},
      {"a change time within 2 s", full,
       [](Stamped& f) {
         f.stamp.size = 2;
         // The change time counts as much as the modification time. It equals the clock at 152.5
         // s, so the load 10 s later still reads: what matters is how close the last read was to
         // the change, not how old the change is now.
         f.stamp.changed_ns = f.now;
       },
       true},
      {"new bytes under the same stamp, 10 s later", same_size, later, true},
      {"kept", same_size, later, false},
      {"not a regular file", full, [](Stamped& f) { f.stamp.regular = false; }, true},
      {"still not a regular file, new bytes", same_size, later, true},
      {"regular again", full, [](Stamped& f) { f.stamp.regular = true; }, true},
      {"kept", full, later, false},
      {"a stat that fails", same_size, [](Stamped& f) { f.stat_error = LinuxErrorNumber(EIO); }, true},
      {"and again", same_size, later, true},
      {"a stat that works, the same stamp as before", full, [](Stamped& f) { f.stat_error = 0; }, true},
      {"kept", full, later, false},
  };
  Rig rig;
  Stamped files(rig.fs());
  // Both times are 5 s while the clock starts at 100 s, so the first read is far outside the
  // two-second window and its rows may be kept.
  files.stamp = FileStamp{1, 2, full.size(), 5 * kSec, 5 * kSec, true};
  files.now = 100 * kSec;
  // One device serves all the steps, because a load can only skip reading if something is left
  // from the load before.
  auto d = std::make_unique<Device>(rig.con(), files);
  const Loader& l = LoaderFor("actions");
  for (const Step& step : steps) {
    rig.fs().files["actions"] = step.content;
    step.change(files);
    for (int r = 1; r <= 20; ++r) d->st.actions.Set(r, "");  // as ClearTables leaves it
    d->st.row_index = 0;
    // The counters run on over all steps, so each step compares the difference.
    const int opens = files.opens;
    const int stats = files.stats;
    LoadActions(*d);
    // A new rig has no earlier read to rely on, so its rows are what the present bytes give. The
    // step's rows must equal them whether or not the file was opened.
    Rig fresh;
    fresh.fs().files["actions"] = step.content;
    LoadActions(fresh.d());
    EXPECT_EQ(files.opens - opens, step.read ? 1 : 0) << step.name;
    EXPECT_EQ(files.stats - stats, 1) << step.name;
    // The table was emptied before each load: kept rows are copied in again.
    EXPECT_EQ(Rows(d->st, l), Rows(fresh.st(), l)) << step.name;
    EXPECT_EQ(d->st.row_index, 20) << step.name;
    EXPECT_EQ(rig.fs().open_count(), 0U) << step.name;
  }
  // A file gone is an error at once, however often it was read before.
  rig.fs().files.erase("actions");
  // Stat in this wrapper never looks at the files, so the erased file has to be announced here as
  // well. Remembered rows must not hide the loss.
  files.stat_error = LinuxErrorNumber(ENOENT);
  try {
    LoadActions(*d);
    ADD_FAILURE() << "no error for a missing actions file";
  } catch (const IoError& e) {
    EXPECT_EQ(e.error_number, LinuxErrorNumber(ENOENT));
    EXPECT_EQ(e.location, "LoadActions (actions)");
  }
}

// ---- Failures -----------------------------------------------------------

TEST(LoaderFailures, MissingDirectoryAndUnreadable) {
  for (const Loader& l : kLoaders) {
    for (const test::BadWordFile& c : test::kBadWordFiles) {
      Rig rig;
      rig.SetDefaultFiles();
      // Spoils only this loader's file, after the default files are in place, so the error has to
      // come from the file under test.
      c.make(rig.fs(), l.file);
      try {
        l.load(rig.d());
        ADD_FAILURE() << l.file << " " << c.how << ": no error";
      } catch (const IoError& e) {
        EXPECT_EQ(e.error_number, c.err) << l.file << " " << c.how;
        EXPECT_NE(e.location.find(l.operation), std::string::npos) << e.location;
        EXPECT_NE(e.location.find(l.file), std::string::npos) << e.location;
      }
      EXPECT_EQ(rig.fs().open_count(), 0U) << l.file << " " << c.how;
      // The failure is reported by the exception alone; a loader writes nothing to the console.
      EXPECT_EQ(rig.Output(), "");
    }
  }
}

TEST(LoaderFailures, ReadAndCloseFailuresCarryTheirNumber) {
  for (const FaultyFileSystem::Op op : {FaultyFileSystem::Op::Read, FaultyFileSystem::Op::Close}) {
    for (int n : {1, 2}) {
      MemFileSystem mem;
      // One overlong line and 20 short ones give exactly bird's 21 rows, after which the loader
      // stops. The 5000 bytes push the file past 4 KiB, so those rows can't come from a single
      // read of that size and the second Read really happens.
      mem.files["bird"] = std::string(5000, 'b') + "\r\n" + CrLf(Numbered("b", 20));
      FaultyFileSystem faulty(mem);
      faulty.FailNth(op, n, EIO);
      Rig rig;
      auto d = std::make_unique<Device>(rig.con(), faulty);
      // With the fault set on the second Close, a load that closes once never meets it and must
      // succeed.
      if (op == FaultyFileSystem::Op::Close && n == 2) {
        EXPECT_NO_THROW(LoadBird(*d));  // one close per load
        continue;
      }
      try {
        LoadBird(*d);
        ADD_FAILURE() << "no error at call " << n;
      } catch (const IoError& e) {
        EXPECT_EQ(e.error_number, EIO);
      }
      // Holds for a failed Close as well: the descriptor must be gone even when closing reports an
      // error.
      EXPECT_EQ(mem.open_count(), 0U) << "the file was left open";
    }
  }
}

// ---- SaveMemory ---------------------------------------------------------

TEST(SaveMemory, ReplacementsInTheFileAndTheTable) {
  // Replacement goes by exact match: an empty row becomes "TOE NAIL", a single space "SPAM LITE IN
  // THE CAN" and "END" becomes "banana". Another case or an extra space, as in "end" or "END ",
  // leaves the row as it is.
  Rig rig;
  State& st = rig.st();
  // Row: before, after.
  const std::pair<const char*, const char*> rows[] = {
      {"hello there", "hello there"},
      {"", "TOE NAIL"},
      {" ", "SPAM LITE IN THE CAN"},
      {"END", "banana"},
      {"end", "end"},
      {"End", "End"},
      {"END ", "END "},
      {" END", " END"},
      {"  ", "  "},
      {"TOE NAIL", "TOE NAIL"},
      {"banana", "banana"},
  };
  // The eleven pairs go into rows 1 to 11. Rows 12 to 39 stay empty and are therefore expected as
  // "TOE NAIL", and row 40 is set by hand.
  int r = 1;
  for (const auto& [before, after] : rows) st.memory.Set(r++, before);
  // The longest row a loader produces, placed last, to show that it is written in full and still
  // gets its line end.
  st.memory.Set(40, std::string(255, 'L'));
  st.memory.Set(0, "row zero is never saved");
  rig.fs().files["memory"] = "old contents\r\n";
  rig.fs().files["fecalmatter.dmp"] = "old dump\r\n";
  SaveMemory(rig.d());

  std::vector<std::string> table;
  for (const auto& [before, after] : rows) table.push_back(after);
  while (table.size() < 39) table.push_back("TOE NAIL");
  table.push_back(std::string(255, 'L'));
  EXPECT_EQ(rig.fs().files["memory"], CrLf(table));
  // The replacements must reach the table too, not just the file, or the running state and the
  // saved file would disagree.
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(std::string(st.memory[i]), table[static_cast<std::size_t>(i - 1)]) << i;
  EXPECT_EQ(st.memory[0], "row zero is never saved");
  EXPECT_EQ(rig.fs().files["fecalmatter.dmp"], test::kDumpText);
  EXPECT_EQ(st.row_index, 40);
  EXPECT_EQ(rig.Output(), "");
  // Only the two files: nothing left beside them.
  EXPECT_EQ(rig.fs().files.size(), 2U);
  EXPECT_EQ(rig.fs().open_count(), 0U);
}

TEST(SaveMemory, ThirtyLineMemoryIsSavedWithTenToeNails) {
  Rig rig;
  rig.fs().files["memory"] = CrLf(Numbered("remembered ", 30));
  LoadMemory(rig.d());
  SaveMemory(rig.d());
  std::vector<std::string> want = Numbered("remembered ", 30);
  for (int i = 0; i < 10; ++i) want.push_back("TOE NAIL");
  EXPECT_EQ(rig.fs().files["memory"], CrLf(want));
  // Exactly 40 lines, each ended by CR LF; the dump holds one line.
  const std::string& mem = rig.fs().files["memory"];
  std::size_t crlf = 0;
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
  // file.
  for (std::size_t i = 0; i + 1 < mem.size(); ++i) crlf += (mem[i] == '\r' && mem[i + 1] == '\n');
  EXPECT_EQ(crlf, 40U);
  EXPECT_EQ(mem.substr(mem.size() - 2), "\r\n");
  const std::string& dump = rig.fs().files["fecalmatter.dmp"];
  // The first CR LF is also the end of the text, which means that the dump is a single line.
  EXPECT_EQ(dump.find("\r\n"), dump.size() - 2);
}

TEST(SaveMemory, WhatIsSavedLoadsBackTheSame) {
  Rig rig;
  std::vector<std::string> rows;
  // Row i is i * 6 copies of one character, from 6 bytes of '"' to 240 bytes of 'I'. The rows are
  // all different, stay under 255 bytes, and none is a text that SaveMemory replaces.
  for (int i = 1; i <= 40; ++i) rows.push_back(std::string(static_cast<std::size_t>(i * 6), static_cast<char>('!' + i)));
  rows[4] = "with\nline feed";  // an LF inside a row is an ordinary byte
  // Bytes above 127 have to make the round trip unchanged, with no character set conversion.
  rows[5] = "caf\x82 \xdb\xb0";
  for (int i = 1; i <= 40; ++i) rig.st().memory.Set(i, rows[static_cast<std::size_t>(i - 1)]);
  SaveMemory(rig.d());
  // Empties the table first, so that the rows compared below can only come from the file.
  for (int i = 1; i <= 40; ++i) rig.st().memory.Set(i, "");
  LoadMemory(rig.d());
  for (int i = 1; i <= 40; ++i) EXPECT_EQ(std::string(rig.st().memory[i]), rows[static_cast<std::size_t>(i - 1)]) << i;
}

TEST(SaveMemory, FailuresKeepTheOldFile) {
  struct Case {
    const char* name;
    void (*setup)(MemFileSystem&);
    int err;
  };
  const Case cases[] = {
      {"read-only directory", [](MemFileSystem& fs) { fs.read_only = true; }, EACCES},
      {"memory is a directory",
       [](MemFileSystem& fs) {
         // A directory takes the place of the file, so the save can't put its result there and
         // must report EISDIR.
         fs.files.erase("memory");
         fs.directories.insert("memory");
       },
       EISDIR},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.fs().files["memory"] = "old\r\n";
    c.setup(rig.fs());
    // Taken after setup, so it holds the state just before the save. Comparing the whole map also
    // catches a temporary file left behind.
    const auto before = rig.fs().files;
    try {
      SaveMemory(rig.d());
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IoError& e) {
      EXPECT_EQ(e.error_number, c.err) << c.name;
      EXPECT_NE(e.location.find("memory"), std::string::npos) << e.location;
    }
    EXPECT_EQ(rig.fs().files, before) << c.name;
    EXPECT_EQ(rig.fs().open_count(), 0U) << c.name;
  }
}

// ---- ClearTables and ClearAndReload -------------------------------------

TEST(RemoveStaleTemporaries, OnlyThoseOfProcessesThatAreGone) {
  // No process has the number 999999999 (beyond any pid_max); this one is alive.
  const std::string own = std::to_string(::getpid());
  MemFileSystem fs;
  const std::vector<std::string> removed = {".memory-999999999.tmp", ".fecalmatter.dmp-999999999.tmp"};
  const std::vector<std::string> kept = {
      "memory",
      "fecalmatter.dmp",
      ".memory-" + own + ".tmp",          // this run's own
      ".memory-1.tmp",                    // a process that is there
      ".memory-0.tmp",                    // no process has 0
      ".memory-1234567890.tmp",           // ten digits: not ours
      ".memory-99x.tmp",
      ".memory-.tmp",
      ".memory-999999999.tmpx",
      "memory-999999999.tmp",
      ".bird-999999999.tmp",
  };
  for (const std::string& n : removed) fs.files[n] = "x\r\n";
  for (const std::string& n : kept) fs.files[n] = "x\r\n";
  // Its name fits the pattern of a stale temporary, but it is a directory; failing to remove it
  // must not end the cleanup with an error.
  fs.directories.insert(".memory-999999998.tmp");  // listed, but no file to remove

  RemoveStaleTemporaries(fs);

  std::vector<std::string> left;
  for (const auto& [name, content] : fs.files) left.push_back(name);
  std::vector<std::string> want = kept;
  // The in-memory files are visited in name order, so the expected names are sorted to match.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
}

TEST(RemoveStaleTemporaries, ADirectoryThatCannotBeListedOrCleanedStopsNothing) {
  for (const FaultyFileSystem::Op op : {FaultyFileSystem::Op::List, FaultyFileSystem::Op::Unlink}) {
    MemFileSystem mem;
    mem.files[".memory-999999999.tmp"] = "";
    mem.files[".fecalmatter.dmp-999999999.tmp"] = "";
    FaultyFileSystem faulty(mem);
    // Only the first call fails. With two stale files present, a failed first removal must not
    // keep the second from being tried, which leaves one file.
    faulty.FailNth(op, 1, EACCES);
    RemoveStaleTemporaries(faulty);
    EXPECT_EQ(faulty.calls(FaultyFileSystem::Op::List), 1);
    // A failed listing removes nothing; a failed removal only its own file.
    EXPECT_EQ(mem.files.size(), op == FaultyFileSystem::Op::List ? 2U : 1U);
  }
}

TEST(ClearTables, EmptiesTheLearnedTablesIn40PacedSteps) {
  Rig rig;
  FillEverything(rig.st());
  FillNouns(rig.st());
  // An arbitrary value that must still be there afterwards: clearing, unlike loading, does not
  // touch RowIndex.
  rig.st().row_index = 13;
  const std::uint32_t t0 = rig.clock().NowMs();
  ClearTables(rig.d());
  // 40 steps in 800 ms are 20 ms each.
  EXPECT_EQ(rig.clock().NowMs() - t0, 800U);
  const State& st = rig.st();
  for (int r = 1; r <= 40; ++r) EXPECT_EQ(st.memory[r], "") << r;
  for (int r = 1; r <= 20; ++r) {
    EXPECT_EQ(st.actions[r], "") << r;
    EXPECT_EQ(st.verns[r], "") << r;
    EXPECT_EQ(st.maggot[r], "") << r;
    EXPECT_EQ(std::string(st.nord[r]), "nord " + std::to_string(r));
  }
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(std::string(st.bird[r]), "bird " + std::to_string(r));
  EXPECT_EQ(st.memory[0], "memory 0");
  EXPECT_EQ(st.ed_first[5], "ed 5");
  EXPECT_EQ(st.nouns[20].noun, "AIRPLANE");
  EXPECT_EQ(st.row_index, 13);
  EXPECT_EQ(rig.Output(), "");
}

// Watches the tables at every pause: step i empties its rows, then pauses.
class StepBackend final : public Backend {
 public:
  // Takes a reference to the pointer because the backend has to exist before the console, and the
  // console before the device whose state is watched. The pointer must be set before the first
  // Show, which dereferences it.
  explicit StepBackend(const State*& st) : st_(st) {}
  std::vector<std::string> steps;
  // Records one character per row, a dot for an empty one, in the order memory, actions, verns,
  // maggot. Each Show adds one string, so the number of strings is the number of times the screen
  // was shown.
  void Show() override {
    std::string s;
    for (int r = 1; r <= 40; ++r) s += st_->memory[r].empty() ? '.' : 'm';
    s += ' ';
    for (int r = 1; r <= 20; ++r) s += st_->actions[r].empty() ? '.' : 'a';
    s += ' ';
    for (int r = 1; r <= 20; ++r) s += st_->verns[r].empty() ? '.' : 'v';
    s += ' ';
    for (int r = 1; r <= 20; ++r) s += st_->maggot[r].empty() ? '.' : 'g';
    steps.push_back(s);
  }
  // Clearing must not wait for a key; if it asked for one, this exception would fail the test.
  Key NextKey() override { throw EndOfInput{}; }
  void WaitUntil(SteadyTime) override {}

 private:
  const State*& st_;
};

TEST(ClearTables, StepIEmptiesRowIThenPauses) {
  const State* watched = nullptr;
  StepBackend backend(watched);
  VirtualClock clock(0);
  Console con(backend, clock);
  MemFileSystem fs;
  auto d = std::make_unique<Device>(con, fs);
  // From here on the backend sees the device's tables. This has to come before ClearTables, whose
  // pauses call Show.
  watched = &d->st;
  FillEverything(d->st);
  ClearTables(*d);
  // An ASSERT, because the loop below indexes the steps and must not run with fewer than 40.
  ASSERT_EQ(backend.steps.size(), 40U);
  for (int i = 1; i <= 40; ++i) {
    const auto n = static_cast<std::size_t>(i);
    std::string want = std::string(n, '.') + std::string(40 - n, 'm') + ' ';
    // Actions and verns have 20 rows and are empty from step 20 on, so the count of cleared rows
    // stops there.
    const std::size_t low = std::min<std::size_t>(n, 20);
    want += std::string(low, '.') + std::string(20 - low, 'a') + ' ';
    want += std::string(low, '.') + std::string(20 - low, 'v') + ' ';
    // Maggot is cleared in the second half, row i - 20 in step i: after step 25 its first 5 rows
    // are empty and 15 are full. The condition also keeps the unsigned subtraction from wrapping
    // below 20.
    const std::size_t high = i > 20 ? n - 20 : 0;
    want += std::string(high, '.') + std::string(20 - high, 'g');
    EXPECT_EQ(backend.steps[n - 1], want) << "step " << i;
  }
}

TEST(ClearAndReload, Outcome) {
  Rig rig;
  rig.SetDefaultFiles();
  // With the default dump gone, the one found at the end must have been written by the save inside
  // ClearAndReload.
  rig.fs().files.erase("fecalmatter.dmp");
  State& st = rig.st();
  FillEverything(st);  // what the run learned or changed
  st.control_word = "/#4:TEQZK";
  const std::uint32_t t0 = rig.clock().NowMs();
  ClearAndReload(rig.d());

  EXPECT_EQ(st.control_word, "");
  // Memory is saved after it is cleared, so its empty rows turn into "TOE NAIL" in the table and
  // the file. The default memory rows are overwritten, not restored, which is why the loop below
  // skips that file.
  for (int r = 1; r <= 40; ++r) EXPECT_EQ(st.memory[r], "TOE NAIL") << r;
  EXPECT_EQ(st.memory[0], "memory 0");
  std::string toe_nails;
  for (int i = 0; i < 40; ++i) toe_nails += "TOE NAIL\r\n";
  EXPECT_EQ(rig.fs().files["memory"], toe_nails);
  EXPECT_EQ(rig.fs().files["fecalmatter.dmp"], test::kDumpText);
  for (const DefaultWordFile& f : DefaultWordFiles()) {
    if (f.name == "memory") continue;
    const Loader& l = LoaderFor(std::string(f.name));
    EXPECT_EQ(Rows(st, l), std::vector<std::string>(f.rows.begin(), f.rows.end())) << f.name;
  }
  EXPECT_EQ(st.row_index, 20);  // LoadNord comes last
  EXPECT_EQ(st.ed_first[1], "ed 1");
  // The same 800 ms as ClearTables alone: saving and reloading add no pause.
  EXPECT_EQ(rig.clock().NowMs() - t0, 800U);
  EXPECT_EQ(rig.Output(), "");
  EXPECT_EQ(rig.fs().files.size(), 7U);  // the six word files and the dump, nothing else
}

TEST(ClearAndReload, AMissingFileEndsIt) {
  Rig rig;
  rig.SetDefaultFiles();
  // LoadNord runs last, so the clearing, the save and the other loads have been through before the
  // error appears.
  rig.fs().files.erase("nord");
  try {
    ClearAndReload(rig.d());
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.error_number, ENOENT);
    EXPECT_NE(e.location.find("nord"), std::string::npos);
  }
}

// ---- The default word files ---------------------------------------------

// The names are those of every player's directory and page storage: a name
// changed here would lose them.
TEST(WordFileList, NamesRowsAndLoadsAsTheLoadersUseThem) {
  // One entry more than there are loaders: the dump, which is written but never loaded, stands
  // last.
  ASSERT_EQ(kWordFiles.size(), std::size(kLoaders) + 1);
  for (std::size_t i = 0; i < std::size(kLoaders); ++i) {
    const WordFile& f = kWordFiles.at(i);
    EXPECT_EQ(f.name, kLoaders[i].file);
    EXPECT_EQ(f.rows, kLoaders[i].rows) << f.name;
    EXPECT_EQ(f.load, kLoaders[i].operation) << f.name;
    EXPECT_TRUE(f.word_file) << f.name;
    // Of the six word files only memory is written back by the program; the others are just read.
    EXPECT_EQ(f.saved, f.name == "memory") << f.name;
  }
  const WordFile& dump = kWordFiles.back();
  EXPECT_EQ(dump.name, "fecalmatter.dmp");
  EXPECT_TRUE(dump.saved);
  EXPECT_FALSE(dump.word_file);
  EXPECT_EQ(dump.load, "");
  EXPECT_EQ(kEditableWordFiles.size(), std::size(kLoaders));
}

TEST(DefaultWordFiles, SixFilesOfTheRightSizes) {
  const auto files = DefaultWordFiles();
  // Stops the test on a wrong count, since the loop uses i for both lists.
  ASSERT_EQ(files.size(), std::size(kLoaders));
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].name, kLoaders[i].file);
    EXPECT_EQ(files[i].rows.size(), static_cast<std::size_t>(kLoaders[i].rows)) << files[i].name;
    for (std::string_view row : files[i].rows) {
      // An empty memory row would be replaced on saving, so this check also covers the one
      // replaceable text that the last loop leaves out.
      EXPECT_FALSE(row.empty()) << files[i].name;
      EXPECT_LE(row.size(), 255U);
      for (char c : row) {
        // char may be signed, which would make bytes above 127 negative; as unsigned values they
        // fail the upper limit plainly.
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(u >= 32 && u <= 126) << files[i].name << ": '" << row << "'";
      }
    }
  }
  // Index 1 is "actions" by the name check in the loop above.
  const std::vector<std::string> actions(files[1].rows.begin(), files[1].rows.end());
  EXPECT_EQ(actions, test::ActionWords());
  // Saved as they are: no default memory row is one that SaveMemory would replace.
  for (std::string_view row : files[0].rows) {
    EXPECT_NE(row, " ");
    EXPECT_NE(row, "END");
  }
}

}  // namespace
}  // namespace morv
