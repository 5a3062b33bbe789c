// The word files on a real directory, and a failure injected at every step of
// saving "memory", in memory and on the disk.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/errors.h"
#include "support/disk.h"
#include "support/harness.h"
#include "support/memfs.h"
#include "words/files.h"
#include "words/wordfiles.h"
#include "support/lists.h"

namespace morv {
namespace {

namespace fs = std::filesystem;
using test::CrLf;
using test::Rig;

// A fresh directory that is the current one for the test's length.
class TempDir : public test::ScratchDir {
 public:
  TempDir() : ScratchDir("morv-words"), old_(fs::current_path()) { fs::current_path(path()); }
  ~TempDir() {
    std::error_code ec;
    fs::current_path(old_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

 private:
  fs::path old_;
};

using test::ReadFile;
using test::WriteFile;

std::set<std::string> Listing() {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(".")) out.insert(e.path().filename().string());
  return out;
}

bool IsRoot() { return ::geteuid() == 0; }

// A device that works on the real current directory.
struct DiskRig {
  Rig rig;  // for its console and clock
  PosixFileSystem posix;
  std::unique_ptr<Device> d = std::make_unique<Device>(rig.con(), posix);
};

int ErrorOf(void (*op)(Device&), Device& d) {
  try {
    op(d);
  } catch (const IoError& e) {
    return e.error_number;
  }
  return 0;
}

// ---- The real disk ------------------------------------------------------

TEST(WordFilesOnDisk, LoadAndSave) {
  TempDir dir;
  std::vector<std::string> bird;
  for (int i = 1; i <= 21; ++i) bird.push_back(std::string(static_cast<std::size_t>(400 + i), static_cast<char>('a' + i)));
  WriteFile("bird", CrLf(bird));  // longer than one read of the loader, lines cut at 255
  WriteFile("memory", "one\r\ntwo\r\n");
  DiskRig r;
  LoadBird(*r.d);
  for (int i = 1; i <= 21; ++i) EXPECT_EQ(std::string(r.d->st.bird[i]), std::string(255, static_cast<char>('a' + i))) << i;
  LoadMemory(*r.d);
  EXPECT_EQ(r.d->st.memory[2], "two");
  EXPECT_EQ(r.d->st.memory[3], "");
  r.d->st.memory.Set(3, "END");
  SaveMemory(*r.d);
  std::string want = "one\r\ntwo\r\nbanana\r\n";
  for (int i = 4; i <= 40; ++i) want += "TOE NAIL\r\n";
  EXPECT_EQ(ReadFile("memory"), want);
  EXPECT_EQ(ReadFile("fecalmatter.dmp"), test::kDumpText);
  EXPECT_EQ(Listing(), (std::set<std::string>{"bird", "memory", "fecalmatter.dmp"}));
}

mode_t ModeOf(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return 07777;
  return st.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t m) : old_(::umask(m)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

TEST(WordFilesOnDisk, ASaveKeepsThePermissionsOfTheFilesItReplaces) {
  // (old mode of "memory" and of the dump, umask of the saver)
  const std::pair<mode_t, mode_t> cases[] = {{0600, 022}, {0640, 022}, {0604, 077}, {0644, 077},
                                             {0400, 022}, {0666, 0},   {0660, 002}};
  for (const auto& [mode, mask] : cases) {
    SCOPED_TRACE(std::to_string(mode) + " under umask " + std::to_string(mask));
    TempDir dir;
    Umask umask(mask);
    WriteFile("memory", "one\r\n");
    WriteFile("fecalmatter.dmp", "old\r\n");
    ASSERT_EQ(::chmod("memory", mode), 0);
    ASSERT_EQ(::chmod("fecalmatter.dmp", mode), 0);
    DiskRig r;
    LoadMemory(*r.d);
    SaveMemory(*r.d);
    EXPECT_NE(ReadFile("memory"), "one\r\n");  // saved
    EXPECT_EQ(ModeOf("memory"), mode);
    EXPECT_EQ(ModeOf("fecalmatter.dmp"), mode);
  }
}

TEST(WordFilesOnDisk, AFileSavedForTheFirstTimeHas0666LessTheUmask) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}, mode_t{027}}) {
    SCOPED_TRACE("umask " + std::to_string(mask));
    TempDir dir;
    Umask umask(mask);
    DiskRig r;
    SaveMemory(*r.d);  // neither "memory" nor the dump was there
    EXPECT_EQ(ModeOf("memory"), 0666 & ~mask);
    EXPECT_EQ(ModeOf("fecalmatter.dmp"), 0666 & ~mask);
  }
}

TEST(WordFilesOnDisk, ASaveByRootKeepsTheOwnerAndGroup) {
  if (!IsRoot()) GTEST_SKIP() << "only root may give a file to somebody else";
  TempDir dir;
  WriteFile("memory", "one\r\n");
  ASSERT_EQ(::chown("memory", 65534, 65534), 0);
  ASSERT_EQ(::chmod("memory", 0600), 0);
  DiskRig r;
  SaveMemory(*r.d);
  struct stat st {};
  ASSERT_EQ(::stat("memory", &st), 0);
  EXPECT_EQ(st.st_uid, 65534U);
  EXPECT_EQ(st.st_gid, 65534U);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
}

TEST(WordFilesOnDisk, ASaverThatCannotKeepTheGroupTakesTheGroupsRightsAway) {
  if (!IsRoot()) GTEST_SKIP() << "a file of another group is made by root";
  constexpr uid_t kNobody = 65534;
  constexpr gid_t kNogroup = 65534;
  // (case, old owner and group, old mode, the new file's group and mode) for a
  // saver who is nobody:nogroup and in no other group.
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    gid_t new_gid;
    mode_t new_mode;
  };
  const Case cases[] = {
      // Its group would be nogroup, whose members could not read the old file.
      {"the saver's own file in a group it is not in", kNobody, 0, 0640, kNogroup, 0600},
      {"readable by all the same", kNobody, 0, 0644, kNogroup, 0604},
      // Somebody else's file in the saver's group: the group is kept.
      {"another's file in the saver's group", 0, kNogroup, 0660, kNogroup, 0660},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(".", 0777), 0);
    WriteFile("memory", "one\r\n");
    ASSERT_EQ(::chown("memory", c.uid, c.gid), 0);
    ASSERT_EQ(::chmod("memory", c.mode), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 2;
      if (::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 && ::setuid(kNobody) == 0) {
        DiskRig r;
        status = ErrorOf(SaveMemory, *r.d) == 0 ? 0 : 1;
      }
      ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    ASSERT_EQ(::stat("memory", &st), 0);
    EXPECT_NE(ReadFile("memory"), "one\r\n");  // saved
    EXPECT_EQ(st.st_gid, c.new_gid);
    EXPECT_EQ(st.st_mode & 07777, c.new_mode);
  }
}

TEST(WordFilesOnDisk, MissingFileIsError2) {
  TempDir dir;
  DiskRig r;
  EXPECT_EQ(ErrorOf(LoadVerns, *r.d), ENOENT);
  EXPECT_EQ(ErrorOf(LoadMemory, *r.d), ENOENT);
}

TEST(WordFilesOnDisk, DirectoryIsError21) {
  TempDir dir;
  fs::create_directory("bird");
  DiskRig r;
  EXPECT_EQ(ErrorOf(LoadBird, *r.d), EISDIR);
}

TEST(WordFilesOnDisk, UnreadableFileIsError13) {
  if (IsRoot()) GTEST_SKIP() << "root reads any file";
  TempDir dir;
  WriteFile("nord", "A\r\n");
  ::chmod("nord", 0);
  DiskRig r;
  EXPECT_EQ(ErrorOf(LoadNord, *r.d), EACCES);
}

// The real files, on a clock that may run ahead of the files' times.
class ClockAhead final : public PassingFileSystem {
 public:
  ClockAhead(FileSystem& real, std::int64_t ahead_ns) : PassingFileSystem(real), ahead_(ahead_ns) {}
  std::int64_t Now() override { return PassingFileSystem::Now() + ahead_; }

 private:
  std::int64_t ahead_;
};

// What a load of "actions" gives: its rows, or its error number and report.
std::string ActionsOutcome(Device& d) {
  try {
    LoadActions(d);
  } catch (const IoError& e) {
    return "error " + std::to_string(e.error_number) + " at " + e.location;
  }
  std::string rows;
  for (int r = 1; r <= 20; ++r) rows += std::string(d.st.actions[r]) + "|";
  return rows + " RowIndex " + std::to_string(d.st.row_index);
}

TEST(WordFilesOnDisk, EveryChangeOfActionsIsSeenAtTheNextLoad) {
  // The game asks for "actions" at every main cycle and reads it only when
  // its stamp changed (or is too recent to tell). Whatever happened to the
  // file, the next load gives what a first load gives: the same rows, or the
  // same error report. Just written, every file is too recent to trust its
  // stamp; on a clock an hour ahead only the stamp tells, so there only
  // changes that always show in it are made (a permission change made in the
  // same tick as the file's writing may not).
  struct Case {
    const char* name;
    void (*change)();
    bool shows_in_stamp;
    bool root_reads_on = false;  // root reads the file all the same
  };
  const Case cases[] = {
      {"an edit of the same size", [] { WriteFile("actions", "kick\r\nbeat\r\n"); }, false},
      {"an edit that adds a row", [] { WriteFile("actions", "beat\r\nkick\r\nslap\r\n"); }, true},
      {"a replacement by rename",
       [] {
         WriteFile("new", "slap\r\n");
         fs::rename("new", "actions");
       },
       true},
      {"a removal", [] { fs::remove("actions"); }, true},
      {"a directory in its place",
       [] {
         fs::remove("actions");
         fs::create_directory("actions");
       },
       true},
      {"permissions taken away", [] { ::chmod("actions", 0); }, false, true},
      {"a symbolic link to another file",
       [] {
         WriteFile("other", "hunt\r\n");
         fs::remove("actions");
         fs::create_symlink("other", "actions");
       },
       true},
  };
  for (const std::int64_t ahead : {std::int64_t{0}, std::int64_t{3600} * 1'000'000'000}) {
    for (const Case& c : cases) {
      if (ahead != 0 && !c.shows_in_stamp) continue;
      SCOPED_TRACE(std::string(c.name) + (ahead != 0 ? ", clock an hour ahead" : ", just written"));
      TempDir dir;
      WriteFile("actions", "beat\r\nkick\r\n");
      Rig rig;
      PosixFileSystem real;
      ClockAhead files(real, ahead);
      Device kept(rig.con(), files);
      const std::string before = ActionsOutcome(kept);
      EXPECT_EQ(ActionsOutcome(kept), before);  // unchanged: the same rows again
      c.change();
      ClockAhead fresh_files(real, ahead);
      Device fresh(rig.con(), fresh_files);
      const std::string want = ActionsOutcome(fresh);
      if (!(c.root_reads_on && IsRoot())) {
        EXPECT_NE(want, before);
      }
      EXPECT_EQ(ActionsOutcome(kept), want);
      ::chmod("actions", 0644);
    }
  }
}

// A relative name is the current directory's, however often that changes,
// and an absolute one the same file from anywhere. (Under Node the stat
// follows the program's directory by moving Node's own.)
TEST(FileStamps, ANameIsLookedUpFromTheCurrentDirectory) {
  PosixFileSystem posix;
  TempDir first;
  WriteFile("actions", "beat\r\n");
  const std::string first_actions = (first.path() / "actions").string();
  FileStamp a;
  ASSERT_EQ(posix.Stat("actions", a), 0);
  EXPECT_EQ(a.size, 6U);
  {
    TempDir second;
    WriteFile("actions", "beat\r\nkick\r\n");
    FileStamp b;
    ASSERT_EQ(posix.Stat("actions", b), 0);
    EXPECT_EQ(b.size, 12U);
    EXPECT_NE(b.inode, a.inode);
    FileStamp by_path;
    ASSERT_EQ(posix.Stat(first_actions, by_path), 0);
    EXPECT_EQ(by_path, a);
    fs::remove("actions");
    EXPECT_EQ(posix.Stat("actions", b), LinuxErrorNumber(ENOENT));
  }
  FileStamp again;
  ASSERT_EQ(posix.Stat("actions", again), 0);
  EXPECT_EQ(again, a);
}

// Node's times are milliseconds in a double, seconds * 1000 + nanoseconds /
// 1e6: the stamp's nanoseconds are never earlier than the file's, at most a
// few microseconds later, and times 10 us apart stay apart.
TEST(FileStamps, NodesMillisecondsBecomeNanosecondsNeverEarlier) {
  struct Case {
    std::int64_t sec;
    std::int64_t nsec;
  };
  const Case cases[] = {
      {0, 0},           {0, 1},           {1, 999'999'999}, {1'766'666'666, 0},          {1'766'666'666, 123'456'789},
      {1'766'666'666, 999'999'999},       {-1, 500'000'000}, {-2'000'000'000, 999'999'999}, {1LL << 32, 1},
      {4'102'444'800, 7},                  // 2100
      {9'223'372'035, 999'999'999},        // a second before the nanoseconds leave 64 bits
  };
  const auto node_ms = [](std::int64_t sec, std::int64_t nsec) {
    return static_cast<double>(sec) * 1000 + static_cast<double>(nsec) / 1e6;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sec) + " s " + std::to_string(c.nsec) + " ns");
    const std::int64_t exact = c.sec * 1'000'000'000 + c.nsec;
    const std::int64_t got = StampNsOfNodeMs(node_ms(c.sec, c.nsec));
    EXPECT_GE(got, exact);
    EXPECT_LE(got, exact + 8'000);
    if (c.nsec <= 999'990'000) {
      EXPECT_GT(StampNsOfNodeMs(node_ms(c.sec, c.nsec + 10'000)), got);
    }
  }
  // Beyond 64 bits of nanoseconds (the year 2262 and later) the times stop
  // there, still no earlier than the file's.
  EXPECT_EQ(StampNsOfNodeMs(node_ms(9'223'372'037, 0)), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(StampNsOfNodeMs(1e300), std::numeric_limits<std::int64_t>::max());
}

// A file's time past 2262 (ext4 and XFS keep such times) does not overflow
// the stamp's nanoseconds: it stops at the last one; a time before that is kept.
TEST(FileStamps, TimesPastTheLastNanosecondStopThere) {
  TempDir dir;
  WriteFile("actions", "beat\r\n");
  PosixFileSystem posix;
  struct Case {
    std::int64_t sec;
    bool beyond;
  };
  const Case cases[] = {{7'258'118'400, false}, {10'413'792'000, true}};  // 2200, 2300
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sec) + " s");
    // The web runtime's time_t has 32 bits, which cannot name 2300 (its
    // stamps stop in StampNsOfNodeMs, tested above).
    if (c.sec > std::numeric_limits<time_t>::max()) continue;
    const timespec times[2] = {{static_cast<time_t>(c.sec), 0}, {static_cast<time_t>(c.sec), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "actions", times, 0), 0);
    FileStamp stamp;
    ASSERT_EQ(posix.Stat("actions", stamp), 0);
    if (c.beyond) {
      EXPECT_EQ(stamp.modified_ns, std::numeric_limits<std::int64_t>::max());
    } else {
      EXPECT_GE(stamp.modified_ns, c.sec * 1'000'000'000);
      EXPECT_LE(stamp.modified_ns, c.sec * 1'000'000'000 + 8'000);
    }
  }
}

#ifdef __EMSCRIPTEN__
// Node's stat made to give numbers beyond a double's 2^53, as overlay and
// network file systems give for inodes, for as long as it lives.
class HugeInodes {
 public:
  HugeInodes() {
    EM_ASM({
      const fs = require('fs');
      const real = fs.statSync;
      Module.morvRealStatSync = real;
      fs.statSync = function(p, o) {
        const s = real.call(fs, p, o);
        if (o && o.bigint) s.ino += BigInt('0x1000000000000001'); else s.ino += Math.pow(2, 60) + 1;
        return s;
      };
    });
  }
  ~HugeInodes() {
    EM_ASM({ require('fs').statSync = Module.morvRealStatSync; });
  }
  HugeInodes(const HugeInodes&) = delete;
  HugeInodes& operator=(const HugeInodes&) = delete;
};
#endif

TEST(FileStamps, InodesBeyondWhatADoubleHoldsStayExact) {
#ifndef __EMSCRIPTEN__
  GTEST_SKIP() << "natively the stamp is the system's own integers";
#else
  TempDir dir;
  WriteFile("actions", "beat\r\n");
  PosixFileSystem posix;
  FileStamp plain;
  ASSERT_EQ(posix.Stat("actions", plain), 0);
  FileStamp huge;
  {
    HugeInodes h;
    ASSERT_EQ(posix.Stat("actions", huge), 0);
  }
  // Odd, so that no double holds it: rounded, the inode would be another.
  EXPECT_EQ(huge.inode, plain.inode + 0x1000000000000001ULL);
  EXPECT_EQ(huge.device, plain.device);
  EXPECT_EQ(huge.size, plain.size);
  EXPECT_TRUE(huge.regular);
  // The exact nanoseconds, which the milliseconds' stamp never comes before.
  EXPECT_LE(huge.modified_ns, plain.modified_ns);
  EXPECT_GE(huge.modified_ns, plain.modified_ns - 8'000);
  EXPECT_LE(huge.changed_ns, plain.changed_ns);
  EXPECT_GE(huge.changed_ns, plain.changed_ns - 8'000);
#endif
}

// Under Node the stamp's numbers are written into the program's memory from
// JavaScript; when the memory grows, its old views see nothing of it: a stamp
// asked for after the growth is still the file's, in full.
TEST(FileStamps, AStampAfterTheMemoryGrewIsTheFilesOwn) {
#ifndef __EMSCRIPTEN__
  GTEST_SKIP() << "natively the memory never moves under the stat";
#else
  TempDir dir;
  WriteFile("actions", "beat\r\n");
  PosixFileSystem posix;
  FileStamp before;
  ASSERT_EQ(posix.Stat("actions", before), 0);
  ASSERT_NE(before.inode, 0U);
  const auto grown_from = EM_ASM_INT({ return HEAPU8.length; });
  // Touched, so that the optimiser keeps it: more than the memory held.
  std::vector<char> filler(static_cast<std::size_t>(grown_from) + (8U << 20), 'x');
  ASSERT_GT(EM_ASM_INT({ return HEAPU8.length; }), grown_from);
  FileStamp after;
  ASSERT_EQ(posix.Stat("actions", after), 0);
  EXPECT_EQ(after, before);
  EXPECT_EQ(filler.back(), 'x');
#endif
}

TEST(WordFilesOnDisk, SaveIntoAReadOnlyDirectoryKeepsTheOldFile) {
  if (IsRoot()) GTEST_SKIP() << "root writes into any directory";
  TempDir dir;
  WriteFile("memory", "old memory\r\n");
  ::chmod(".", 0555);
  DiskRig r;
  EXPECT_EQ(ErrorOf(SaveMemory, *r.d), EACCES);
  ::chmod(".", 0755);
  EXPECT_EQ(ReadFile("memory"), "old memory\r\n");
  EXPECT_EQ(Listing(), (std::set<std::string>{"memory"}));
}

TEST(WordFilesOnDisk, SaveOverADirectoryNamedMemory) {
  TempDir dir;
  fs::create_directory("memory");
  DiskRig r;
  const int err = ErrorOf(SaveMemory, *r.d);
  EXPECT_EQ(err, EISDIR);
  EXPECT_TRUE(fs::is_directory("memory"));
  EXPECT_EQ(Listing(), (std::set<std::string>{"memory"}));
}

// ---- A failure at every step of SaveMemory -------------------------------

using Op = FaultyFileSystem::Op;

struct Step {
  Op op;
  const char* name;
  int err;  // a different number for each, to see it come through
};

const Step kSteps[] = {
    {Op::Open, "open", EMFILE},   {Op::Write, "write", ENOSPC}, {Op::Flush, "flush", EIO},
    {Op::Sync, "sync", EROFS},    {Op::Close, "close", EDQUOT}, {Op::Rename, "rename", EXDEV},
};

const char kOldMemory[] = "an old memory\r\nof two lines\r\n";
const char kOldDump[] = "old dump\r\n";

// Where the save runs: in memory or in a temporary directory on the disk.
class Place {
 public:
  virtual ~Place() = default;
  virtual FileSystem& files() = 0;
  virtual std::string Read(const std::string& name) = 0;
  virtual std::set<std::string> Names() = 0;
};

class MemPlace final : public Place {
 public:
  MemPlace() {
    mem_.files["memory"] = kOldMemory;
    mem_.files["fecalmatter.dmp"] = kOldDump;
  }
  FileSystem& files() override { return mem_; }
  std::string Read(const std::string& name) override { return mem_.files.count(name) ? mem_.files[name] : "<none>"; }
  std::set<std::string> Names() override {
    std::set<std::string> out;
    for (const auto& [name, content] : mem_.files) out.insert(name);
    return out;
  }
  std::size_t open_count() const { return mem_.open_count(); }

 private:
  MemFileSystem mem_;
};

class DiskPlace final : public Place {
 public:
  DiskPlace() {
    WriteFile("memory", kOldMemory);
    WriteFile("fecalmatter.dmp", kOldDump);
  }
  FileSystem& files() override { return posix_; }
  std::string Read(const std::string& name) override { return fs::exists(name) ? ReadFile(name) : "<none>"; }
  std::set<std::string> Names() override { return Listing(); }

 private:
  TempDir dir_;
  PosixFileSystem posix_;
};

std::unique_ptr<Place> MakePlace(bool disk) {
  if (disk) return std::make_unique<DiskPlace>();
  return std::make_unique<MemPlace>();
}

void FillMemory(State& st) {
  for (int r = 1; r <= 40; ++r) st.memory.Set(r, "new row " + std::to_string(r));
}

std::string NewMemory() { return CrLf(test::Numbered("new row ", 40)); }

class SaveFaults : public ::testing::TestWithParam<bool> {};

TEST_P(SaveFaults, EachFileIsOpenedWrittenFlushedSyncedClosedAndRenamedOnce) {
  auto place = MakePlace(GetParam());
  FaultyFileSystem counting(place->files());
  Rig rig;
  auto d = std::make_unique<Device>(rig.con(), counting);
  FillMemory(d->st);
  SaveMemory(*d);
  for (const Step& s : kSteps) EXPECT_EQ(counting.calls(s.op), 2) << s.name;
  EXPECT_EQ(place->Read("memory"), NewMemory());
  EXPECT_EQ(place->Names(), (std::set<std::string>{"memory", "fecalmatter.dmp"}));
}

TEST_P(SaveFaults, AFailureAtAnyStepKeepsWholeFilesAndLeavesNothingBehind) {
  for (const Step& s : kSteps) {
    // Call 1 of each kind belongs to "memory", call 2 to "fecalmatter.dmp".
    for (int n = 1; n <= 2; ++n) {
      SCOPED_TRACE(std::string(s.name) + " call " + std::to_string(n));
      auto place = MakePlace(GetParam());
      FaultyFileSystem faulty(place->files());
      faulty.FailNth(s.op, n, s.err);
      Rig rig;
      auto d = std::make_unique<Device>(rig.con(), faulty);
      FillMemory(d->st);
      try {
        SaveMemory(*d);
        ADD_FAILURE() << "no error";
      } catch (const IoError& e) {
        EXPECT_EQ(e.error_number, s.err);
        EXPECT_NE(e.location.find(n == 1 ? "memory" : "fecalmatter.dmp"), std::string::npos) << e.location;
      }
      // "memory" is the old file byte for byte until its new one is whole and
      // renamed over it; a failure on the dump comes after that.
      EXPECT_EQ(place->Read("memory"), n == 1 ? std::string(kOldMemory) : NewMemory());
      EXPECT_EQ(place->Read("fecalmatter.dmp"), kOldDump);
      EXPECT_EQ(place->Names(), (std::set<std::string>{"memory", "fecalmatter.dmp"}));
      if (auto* mem = dynamic_cast<MemPlace*>(place.get())) {
        EXPECT_EQ(mem->open_count(), 0U);
      }
      EXPECT_EQ(rig.Output(), "");
    }
  }
}

TEST_P(SaveFaults, ALeftoverTemporaryFileDoesNotStopTheSave) {
  auto place = MakePlace(GetParam());
  // A crash of an earlier run with the same process number left its new file.
  const std::string tmp = TemporaryNameFor("memory");
  int fd = -1;
  ASSERT_EQ(place->files().Open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644, fd), 0);
  ASSERT_EQ(place->files().Write(fd, "half", 4), 0);
  ASSERT_EQ(place->files().Close(fd), 0);
  Rig rig;
  auto d = std::make_unique<Device>(rig.con(), place->files());
  FillMemory(d->st);
  SaveMemory(*d);
  EXPECT_EQ(place->Read("memory"), NewMemory());
  EXPECT_EQ(place->Names(), (std::set<std::string>{"memory", "fecalmatter.dmp"}));
}

INSTANTIATE_TEST_SUITE_P(Places, SaveFaults, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Disk" : "Memory"; });

}  // namespace
}  // namespace morv
