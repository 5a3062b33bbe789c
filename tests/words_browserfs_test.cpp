// The page's word files: what reaches the browser's storage, and when.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

#include <map>
#include <string>
#include <vector>

#include "console/errors.h"
#include "words/browserfs.h"
#include "words/memdir.h"
#include "words/wordfiles.h"

namespace morv {
namespace {

// The storage: every Put and Remove as it came; Put fails from the n-th on.
struct FakeStore final : FileStore {
  std::map<std::string, std::string> kept;
  std::vector<std::string> log;
  int fail_from = 0;  // 0: never
  int puts = 0;
  int Put(const std::string& name, std::string_view bytes) override {
    log.push_back("put " + name);
    if (fail_from != 0 && ++puts >= fail_from) return LinuxErrorNumber(ENOSPC);
    kept[name] = std::string(bytes);
    return 0;
  }
  void Remove(const std::string& name) override {
    log.push_back("remove " + name);
    kept.erase(name);
  }
};

std::string Read(FileSystem& fs, const std::string& name) {
  int fd = -1;
  if (fs.Open(name, O_RDONLY, 0, fd) != 0) return "<none>";
  std::string out;
  char buf[7];
  std::size_t got = 0;
  while (fs.Read(fd, buf, sizeof buf, got) == 0 && got > 0) out.append(buf, got);
  fs.Close(fd);
  return out;
}

TEST(BrowserFiles, ASaveReachesTheStorageInOneStepAndItsTemporaryNever) {
  FakeStore store;
  store.kept = {{"memory", "OLD\r\n"}};
  BrowserFileSystem fs(store, store.kept);
  ReplaceFile(fs, "memory", "NEW\r\n", "SaveMemory");
  EXPECT_EQ(store.kept, (std::map<std::string, std::string>{{"memory", "NEW\r\n"}}));
  EXPECT_EQ(store.log, (std::vector<std::string>{"put memory"}));
  EXPECT_EQ(Read(fs, "memory"), "NEW\r\n");
  std::vector<std::string> names;
  ASSERT_EQ(fs.List(names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"memory"}));
}

TEST(BrowserFiles, AFullStorageKeepsTheLastWholeSaveAndTheGamePlaysOnFromMemory) {
  FakeStore store;
  store.kept = {{"memory", "OLD\r\n"}, {"bird", "B\r\n"}};
  BrowserFileSystem fs(store, store.kept);
  std::vector<int> told;
  fs.on_store_failure = [&](int err) { told.push_back(err); };
  store.fail_from = 1;
  ReplaceFile(fs, "memory", "NEW\r\n", "SaveMemory");  // no IoError: the game goes on
  EXPECT_EQ(told, std::vector<int>{LinuxErrorNumber(ENOSPC)});
  EXPECT_FALSE(fs.storing());
  EXPECT_EQ(Read(fs, "memory"), "NEW\r\n") << "the run itself sees what it saved";
  EXPECT_EQ(store.kept.at("memory"), "OLD\r\n") << "the storage keeps the whole old file";
  // From then on nothing more is asked of the storage, not even a removal.
  ReplaceFile(fs, "memory", "NEWER\r\n", "SaveMemory");
  ASSERT_EQ(fs.Unlink("bird"), 0);
  EXPECT_EQ(told.size(), 1U);
  EXPECT_EQ(store.kept, (std::map<std::string, std::string>{{"memory", "OLD\r\n"}, {"bird", "B\r\n"}}));
  EXPECT_EQ(Read(fs, "memory"), "NEWER\r\n");
}

TEST(BrowserFiles, OpeningFollowsTheFileLayerRulesWithLinuxNumbers) {
  FakeStore store;
  BrowserFileSystem fs(store, {{"actions", "beat\r\n"}});
  int fd = -1;
  EXPECT_EQ(fs.Open("bird", O_RDONLY, 0, fd), 2);
  EXPECT_EQ(fs.Open("actions", O_WRONLY | O_CREAT | O_EXCL, 0666, fd), 17);
  EXPECT_EQ(fs.Rename("nothing", "memory"), 2);
  EXPECT_EQ(fs.Unlink("nothing"), 2);
  char c = 0;
  std::size_t got = 0;
  EXPECT_EQ(fs.Read(99, &c, 1, got), 9);
  // --init's way: created, written, closed; stored whole at the close.
  ASSERT_EQ(fs.Open("nord", O_WRONLY | O_CREAT | O_EXCL, 0666, fd), 0);
  ASSERT_EQ(fs.Write(fd, "N1\r\n", 4), 0);
  EXPECT_TRUE(store.kept.empty()) << "nothing is stored before the close";
  ASSERT_EQ(fs.Close(fd), 0);
  EXPECT_EQ(store.kept.at("nord"), "N1\r\n");
  ASSERT_EQ(fs.Unlink("nord"), 0);
  EXPECT_EQ(store.kept.count("nord"), 0U);
}

TEST(BrowserFiles, WordFilesAreReadByTheSameRulesAsOnDisk) {
  FakeStore store;
  // No line feeds, binary bytes, an overlong row, the end-of-text byte.
  const std::string bird = std::string("CRANE\rHE\0RON\r", 13) + std::string(300, 'x') + "\rSTOP\x1a" "GONE\r";
  BrowserFileSystem fs(store, {{"bird", bird}});
  std::vector<Str255> rows(5);
  ReadRows(fs, "bird", [&rows](int i, std::string_view text) { rows.at(static_cast<std::size_t>(i)) = text; }, 5,
           "LoadBird");
  EXPECT_EQ(rows[0].view(), "CRANE");
  EXPECT_EQ(rows[1].view(), std::string_view("HE\0RON", 6));
  EXPECT_EQ(rows[2].view(), std::string(255, 'x'));
  EXPECT_EQ(rows[3].view(), "STOP");
  EXPECT_EQ(rows[4].view(), "");
}

// The directory under the page's storage and under the tests alike.
TEST(MemoryDirectory, ARenameOntoItselfOrAFileRemovedWhileOpenLosesNothing) {
  FakeStore store;
  BrowserFileSystem browser(store, {{"memory", "M\r\n"}});
  MemoryDirectory plain(std::map<std::string, std::string>{{"memory", "M\r\n"}});
  for (MemoryDirectory* dir : {static_cast<MemoryDirectory*>(&browser), &plain}) {
    SCOPED_TRACE(dir == &plain ? "in memory" : "page");
    // As rename(2): the same name on both sides changes nothing.
    ASSERT_EQ(dir->Rename("memory", "memory"), 0);
    EXPECT_EQ(Read(*dir, "memory"), "M\r\n");
    int fd = -1;
    ASSERT_EQ(dir->Open("memory", O_RDONLY, 0, fd), 0);
    ASSERT_EQ(dir->Unlink("memory"), 0);
    char buf[4];
    std::size_t got = 9;
    EXPECT_EQ(dir->Read(fd, buf, sizeof buf, got), 0);
    EXPECT_EQ(got, 0U) << "a removed file reads as ended";
    EXPECT_EQ(dir->files.count("memory"), 0U) << "and is not made again by the read";
    EXPECT_EQ(dir->Close(fd), 0);
    EXPECT_EQ(dir->open_count(), 0U);
  }
  EXPECT_EQ(store.log, (std::vector<std::string>{"remove memory"}));
}

TEST(MemoryDirectory, EveryChangeOfAFilesBytesChangesItsStamp) {
  // The game asks for the stamp of "actions" at every main cycle and reads the
  // file again only when it changed: every way the bytes can change must
  // show, whether through the file layer or straight in `files`, and a stamp
  // must never look too recent to be trusted.
  struct Step {
    const char* name;
    void (*act)(MemoryDirectory&);
    bool changes;
  };
  const Step steps[] = {
      {"nothing", [](MemoryDirectory&) {}, false},
      {"a read", [](MemoryDirectory& f) { (void)Read(f, "actions"); }, false},
      {"another file saved", [](MemoryDirectory& f) { ReplaceFile(f, "memory", "N\r\n", "SaveMemory"); }, false},
      {"saved with the same bytes", [](MemoryDirectory& f) { ReplaceFile(f, "actions", "beat\r\n", "Save"); }, false},
      {"saved with other bytes", [](MemoryDirectory& f) { ReplaceFile(f, "actions", "kick\r\n", "Save"); }, true},
      {"written again in place, the same size",
       [](MemoryDirectory& f) {
         int fd = -1;
         ASSERT_EQ(f.Open("actions", O_WRONLY | O_TRUNC, 0, fd), 0);
         ASSERT_EQ(f.Write(fd, "slap\r\n", 6), 0);
         ASSERT_EQ(f.Close(fd), 0);
       },
       true},
      {"removed and made again",
       [](MemoryDirectory& f) {
         ASSERT_EQ(f.Unlink("actions"), 0);
         ReplaceFile(f, "actions", "beat\r\nkick\r\n", "Save");
       },
       true},
      {"changed in place", [](MemoryDirectory& f) { f.files["actions"][0] = 'B'; }, true},
  };
  FakeStore store;
  const std::map<std::string, std::string> initial = {{"actions", "beat\r\n"}, {"memory", "M\r\n"}};
  BrowserFileSystem browser(store, initial);
  MemoryDirectory plain(initial);
  for (MemoryDirectory* dir : {static_cast<MemoryDirectory*>(&browser), &plain}) {
    SCOPED_TRACE(dir == &plain ? "in memory" : "page");
    FileStamp before;
    ASSERT_EQ(dir->Stat("actions", before), 0);
    EXPECT_TRUE(before.regular);
    EXPECT_EQ(before.size, 6U);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      step.act(*dir);
      FileStamp after;
      ASSERT_EQ(dir->Stat("actions", after), 0);
      EXPECT_EQ(after != before, step.changes);
      EXPECT_EQ(after.size, dir->files["actions"].size());
      EXPECT_TRUE(StampSettled(after, dir->Now()));
      before = after;
    }
    ASSERT_EQ(dir->Unlink("actions"), 0);
    FileStamp gone;
    EXPECT_EQ(dir->Stat("actions", gone), LinuxErrorNumber(ENOENT));
  }
}

}  // namespace
}  // namespace morv
