// --reset in-process: what it says, when it asks, and that it replaces
// "memory" whole or not at all while the other word files stay as they are.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "main/modes.h"
#include "support/harness.h"
#include "support/memfs.h"
#include "words/catalog.h"
#include "words/defaults.h"

namespace morv {
namespace {

// Built from the program's own table rather than spelled out, so these tests follow a change to
// the default lines.
std::string DefaultMemory() { return test::CrLf(DefaultWordFiles()[kMemoryFile]); }

// A directory with a learned "memory" of three lines and the other five files.
MemFileSystem LearnedDirectory() {
  MemFileSystem fs;
  // Three lines, which the announcement must report as "(3 lines)".
  fs.files["memory"] = "BADGER\r\nWET BADGER\r\nEND\r\n";
  for (const WordFile& f : kEditableWordFiles) {
    if (f.name == "memory") continue;
    // Every file gets a text of its own, so content written under the wrong name would show.
    fs.files[std::string(f.name)] = "my own " + std::string(f.name) + "\r\n";
  }
  return fs;
}

struct Said {
  std::string out;
  std::string err;
  // Counts calls of read_answer, so a test can tell a question that was refused from one that was
  // not asked.
  int asked = 0;
};

int Reset(MemFileSystem& fs, Said& said, bool yes, bool terminal, std::optional<std::string> answer) {
  ResetConfirmation confirm;
  confirm.yes = yes;
  confirm.terminal = terminal;
  // `said` is captured by reference so that the caller sees the count. An answer without a value
  // stands for end of input, which differs from an empty string, the Enter key alone.
  confirm.read_answer = [&said, answer] {
    ++said.asked;
    return answer;
  };
  return ResetMemory(fs, "/home/me/morv", confirm, [&said](std::string_view t) { said.out += t; },
                     [&said](std::string_view t) { said.err += t; });
}

TEST(Reset, ReplacesMemoryOnlyWhenConfirmed) {
  struct Case {
    const char* what;
    bool yes;
    bool terminal;
    std::optional<std::string> answer;
    int status;
    bool replaced;
    int asked;
  };
  // Two rows carry an answer that would turn the result around if it were read: "n" beside --yes,
  // and "y" without a terminal. The expected count of 0 shows that it is not. "yes please" shows
  // that the whole answer must match, not just its beginning.
  const Case cases[] = {
      {"--yes, no terminal", true, false, std::nullopt, 0, true, 0},
      {"--yes on a terminal asks nothing", true, true, "n", 0, true, 0},
      {"y", false, true, "y", 0, true, 1},
      {"YES", false, true, "YES", 0, true, 1},
      {"n", false, true, "n", kResetNotConfirmed, false, 1},
      {"Enter alone", false, true, "", kResetNotConfirmed, false, 1},
      {"yes please", false, true, "yes please", kResetNotConfirmed, false, 1},
      {"end of input at the question", false, true, std::nullopt, kResetNotConfirmed, false, 1},
      {"no terminal and no --yes", false, false, "y", kResetNotConfirmed, false, 0},
  };
  for (const Case& c : cases) {
    MemFileSystem fs = LearnedDirectory();
    const auto before = fs.files;
    Said said;
    EXPECT_EQ(Reset(fs, said, c.yes, c.terminal, c.answer), c.status) << c.what;
    EXPECT_EQ(said.asked, c.asked) << c.what;
    // What is replaced is said first, whatever happens next.
    EXPECT_EQ(said.out.rfind("morv --reset: this replaces memory in /home/me/morv (3 lines) with the default one.\n",
                             0),
              0U)
        << c.what << ": " << said.out;
    // "memory" is taken out of both copies because it is the one file allowed to differ; the rest
    // must be equal in name and content.
    auto others = fs.files;
    auto others_before = before;
    others.erase("memory");
    others_before.erase("memory");
    EXPECT_EQ(others, others_before) << c.what;
    // The temporary of a save would be one more entry in this map, so the size gives it away.
    EXPECT_EQ(fs.files.size(), 6U) << c.what << ": a temporary was left";
    if (c.replaced) {
      EXPECT_EQ(fs.files["memory"], DefaultMemory()) << c.what;
      EXPECT_NE(said.out.find("replaced memory\n"), std::string::npos) << c.what;
      EXPECT_EQ(said.err, "") << c.what;
    } else {
      EXPECT_EQ(fs.files["memory"], before.at("memory")) << c.what;
      EXPECT_EQ(said.out.find("replaced memory"), std::string::npos) << c.what;
    }
    if (c.asked > 0) {
      EXPECT_NE(said.out.find("Replace memory? [y/N] "), std::string::npos) << c.what;
    }
  }
}

TEST(Reset, WithoutATerminalRefusesOnStandardErrorAndNamesTheWayOut) {
  MemFileSystem fs = LearnedDirectory();
  Said said;
  EXPECT_EQ(Reset(fs, said, false, false, std::nullopt), kResetNotConfirmed);
  // The message goes to standard error, while the notice of what would be replaced goes to
  // standard output.
  EXPECT_EQ(said.err, "morv: not replaced (no terminal to ask on; --yes replaces without asking)\n");
  EXPECT_EQ(said.out.find('?'), std::string::npos) << "asked where nobody can answer: " << said.out;
}

TEST(Reset, AMissingMemoryIsWrittenWithoutAsking) {
  MemFileSystem fs = LearnedDirectory();
  fs.files.erase("memory");
  Said said;
  // The same arguments are refused when a memory exists. Here nothing can be lost, so neither
  // --yes nor a terminal is needed.
  EXPECT_EQ(Reset(fs, said, false, false, std::nullopt), 0);
  EXPECT_EQ(said.asked, 0);
  EXPECT_EQ(fs.files["memory"], DefaultMemory());
  EXPECT_EQ(said.out,
            "morv --reset: there is no memory in /home/me/morv yet; writing the default one.\ncreated memory\n");
}

TEST(Reset, AFailedWriteLeavesTheOldMemoryAndNoTemporary) {
  // These are the steps of a save after its file is opened. Until the rename has succeeded the old
  // memory must still be in place, so a failure at any of them has to leave it whole.
  for (const FaultyFileSystem::Op op : {FaultyFileSystem::Op::Write, FaultyFileSystem::Op::Sync,
                                        FaultyFileSystem::Op::Close, FaultyFileSystem::Op::Rename}) {
    MemFileSystem mem = LearnedDirectory();
    const auto before = mem.files;
    FaultyFileSystem faulty(mem);
    // The close of the reading that counts the lines comes first.
    faulty.FailNth(op, op == FaultyFileSystem::Op::Close ? 2 : 1, ENOSPC);
    ResetConfirmation confirm;
    confirm.yes = true;
    std::string out;
    std::string err;
    const int status = ResetMemory(faulty, "here", confirm, [&out](std::string_view t) { out += t; },
                                   [&err](std::string_view t) { err += t; });
    // The operation is shown as a number in failure messages to tell which round of the loop
    // failed.
    const int n = static_cast<int>(op);
    EXPECT_EQ(status, ENOSPC) << n;
    EXPECT_EQ(err, "morv: cannot write memory: No space left on device\n") << n;
    // Comparing the whole map covers both promises: the old memory is unchanged, and no temporary
    // remains as an extra name.
    EXPECT_EQ(mem.files, before) << n;
    // The opening announcement says "replaces", which does not contain "replaced", so only a false
    // report of success would match.
    EXPECT_EQ(out.find("replaced"), std::string::npos) << n;
  }
}

}  // namespace
}  // namespace morv
