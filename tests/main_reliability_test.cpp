// Whole runs played in-process against a file layer that fails: every single
// file call of a run made to fail in turn, word files that may not be read or
// are directories, and a directory that may not be written (which root cannot
// stage on a real disk). Each ends in the run-time error report with the
// right number, and "memory" is never torn.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "console/plain.h"
#include "main/app.h"
#include "support/harness.h"
#include "words/memfs.h"
#include "words/wordfiles.h"

namespace morv {
namespace {

using Op = FaultyFileSystem::Op;
constexpr std::uint32_t kStart = 12U * 3600U * 1000U;
const char* const kWordFiles[] = {"memory", "actions", "maggot", "bird", "nord", "verns"};

std::string Numbered(const std::string& stem, int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += stem + std::to_string(i) + "\r\n";
  return out;
}

void WordFiles(MemFileSystem& fs) {
  fs.files["actions"] = test::CrLf(test::ActionWords());
  fs.files["memory"] = Numbered("old line ", 40);
  fs.files["maggot"] = Numbered("MAGGOT", 20);
  fs.files["nord"] = Numbered("NORD", 20);
  fs.files["verns"] = Numbered("VERNS", 20);
  fs.files["bird"] = Numbered("BIRD", 21);
}

// A name, the clear-and-reload word (which saves "memory" in the middle of
// the run), then enough END lines for the run to end.
std::string Script() {
  std::string s = "bob\n/#4:TEQZK now\n";
  for (int i = 0; i < 200; ++i) s += "END\n";
  return s;
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome Play(FileSystem& fs, const std::string& input) {
  StringSource in(input);
  StringSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(kStart);
  Outcome r;
  r.status = PlayGame(backend, clock, fs, [&](std::string_view t) { r.err += t; });
  r.out = out.data();
  return r;
}

std::string LastLine(const std::string& out) {
  if (out.empty() || out.back() != '\n') return "<no line end>";
  const std::size_t from = out.rfind('\n', out.size() - 2);
  return out.substr(from == std::string::npos ? 0 : from + 1, out.size() - (from == std::string::npos ? 0 : from + 1) - 1);
}

// The word file a call of the file layer is about: temporaries of a save
// (".memory-123.tmp") stand for the file they replace.
std::string WordFileOf(const std::string& path) {
  std::string n = path;
  if (!n.empty() && n[0] == '.') {
    n.erase(0, 1);
    const std::size_t dash = n.rfind('-');
    if (dash != std::string::npos) n.erase(dash);
  }
  return n;
}

// Passes every call through and notes, for each one, which file it is about
// and what "memory" held at that moment.
class Recorder final : public FileSystem {
 public:
  struct Call {
    Op op;
    std::string file;
    std::string memory;  // "memory" just before the call; "<none>" when absent
  };

  explicit Recorder(MemFileSystem& inner) : inner_(inner) {}
  std::vector<Call> calls;

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    Note(Op::Open, path);
    const int err = inner_.Open(path, flags, mode, fd);
    if (err == 0) names_[fd] = path;
    return err;
  }
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override {
    Note(Op::Read, names_[fd]);
    return inner_.Read(fd, buf, max, got);
  }
  int Write(int fd, const char* buf, std::size_t len) override {
    Note(Op::Write, names_[fd]);
    return inner_.Write(fd, buf, len);
  }
  int Flush(int fd) override {
    Note(Op::Flush, names_[fd]);
    return inner_.Flush(fd);
  }
  int Sync(int fd) override {
    Note(Op::Sync, names_[fd]);
    return inner_.Sync(fd);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Note(Op::Rename, from);
    return inner_.Rename(from, to);
  }
  int Close(int fd) override {
    Note(Op::Close, names_[fd]);
    return inner_.Close(fd);
  }
  int Unlink(const std::string& path) override {
    Note(Op::Unlink, path);
    return inner_.Unlink(path);
  }

 private:
  void Note(Op op, const std::string& path) {
    const auto it = inner_.files.find("memory");
    calls.push_back(Call{op, WordFileOf(path), it == inner_.files.end() ? "<none>" : it->second});
  }
  MemFileSystem& inner_;
  std::map<int, std::string> names_;
};

struct Kind {
  Op op;
  const char* name;
  int err;  // a number of its own for each kind, to see it come through
};

const Kind kKinds[] = {
    {Op::Open, "open", EMFILE},  {Op::Read, "read", EIO},     {Op::Write, "write", ENOSPC},
    {Op::Flush, "flush", EFBIG}, {Op::Sync, "sync", EROFS},   {Op::Close, "close", EDQUOT},
    {Op::Rename, "rename", EXDEV},
};

bool IsWholeMemory(const std::string& s) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\r') continue;
    if (i + 1 >= s.size() || s[i + 1] != '\n' || i - start > 255) return false;
    ++lines;
    start = i + 2;
    ++i;
  }
  return lines == 40 && start == s.size();
}

// ---- Every file call of a whole run fails once ---------------------------

TEST(WholeRunFaults, EveryCallOfTheRunFailsInTurn) {
  // The run without faults: what it calls, in order, and what it leaves.
  MemFileSystem clean_fs;
  WordFiles(clean_fs);
  Recorder rec(clean_fs);
  const Outcome clean = Play(rec, Script());
  ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
  ASSERT_EQ(LastLine(clean.out), "duck");
  // At least two saves of two files each: a clear-and-reload one and the end's.
  std::map<Op, int> count;
  for (const auto& c : rec.calls) ++count[c.op];
  ASSERT_GE(count[Op::Rename], 4);
  ASSERT_TRUE(IsWholeMemory(clean_fs.files["memory"]));
  ASSERT_NE(clean_fs.files["memory"], Numbered("old line ", 40));

  int injected = 0;
  std::string per_kind;
  for (const Kind& k : kKinds) {
    // The calls of this kind, numbered as FaultyFileSystem counts them.
    std::vector<const Recorder::Call*> of_kind;
    for (const auto& c : rec.calls) {
      if (c.op == k.op) of_kind.push_back(&c);
    }
    ASSERT_FALSE(of_kind.empty()) << k.name;
    per_kind += " " + std::string(k.name) + " " + std::to_string(of_kind.size());
    for (std::size_t n = 1; n <= of_kind.size(); ++n) {
      const Recorder::Call& call = *of_kind[n - 1];
      SCOPED_TRACE(std::string(k.name) + " call " + std::to_string(n) + " of " + std::to_string(of_kind.size()) +
                   " (" + call.file + ")");
      MemFileSystem mem;
      WordFiles(mem);
      FaultyFileSystem faulty(mem);
      faulty.FailNth(k.op, static_cast<int>(n), k.err);
      const Outcome r = Play(faulty, Script());
      ++injected;
      EXPECT_EQ(r.status, k.err);
      // The report is the last thing shown, and it names the file.
      const std::string last = LastLine(r.out);
      const std::string head = "Runtime error " + std::to_string(k.err) + " at ";
      EXPECT_EQ(last.rfind(head, 0), 0U) << last;
      EXPECT_EQ(last.back(), '.') << last;
      EXPECT_NE(last.find(call.file), std::string::npos) << last;
      EXPECT_EQ(r.err, "");
      // "memory" is what it was when the failing call came: a failed save
      // leaves the one before it whole.
      EXPECT_EQ(mem.files.count("memory") ? mem.files["memory"] : "<none>", call.memory);
      for (const auto& [name, content] : mem.files) EXPECT_NE(name[0], '.') << "temporary left: " << name;
      EXPECT_EQ(mem.open_count(), 0U);
    }
  }
  std::printf("[          ] %d faults injected, one per file call of a whole run:%s\n", injected, per_kind.c_str());
  EXPECT_GE(injected, 40);
}

TEST(WholeRunFaults, AFailedRemovalOfAnOldTemporaryIsHarmless) {
  // Before each save the name of its temporary is cleared of a leftover, which
  // normally is not there; that call's failure must not stop the run.
  MemFileSystem clean_fs;
  WordFiles(clean_fs);
  FaultyFileSystem counting(clean_fs);
  ASSERT_EQ(Play(counting, Script()).status, 0);
  const int unlinks = counting.calls(Op::Unlink);
  ASSERT_GE(unlinks, 4);
  for (int n = 1; n <= unlinks; ++n) {
    SCOPED_TRACE("unlink call " + std::to_string(n));
    MemFileSystem mem;
    WordFiles(mem);
    FaultyFileSystem faulty(mem);
    faulty.FailNth(Op::Unlink, n, EPERM);
    const Outcome r = Play(faulty, Script());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(LastLine(r.out), "duck");
    EXPECT_EQ(mem.files["memory"], clean_fs.files["memory"]);
  }
}

// ---- Word files that cannot be read, a directory that cannot be written ----

struct BadFile {
  const char* how;
  void (*make)(MemFileSystem&, const std::string&);
  int err;
};

const BadFile kBadFiles[] = {
    {"may not be read", [](MemFileSystem& fs, const std::string& n) { fs.unreadable.insert(n); }, EACCES},
    {"is a directory",
     [](MemFileSystem& fs, const std::string& n) {
       fs.files.erase(n);
       fs.directories.insert(n);
     },
     EISDIR},
};

TEST(BadWordFiles, EachFileThatCannotBeReadEndsTheRunWithItsNumber) {
  const std::string intro = "Oh...way to go...you just fell through the portal of insanity...\n";
  const std::string name_prompt = "Morv: Hello...tell me...do you have a name...or shall I call you Bob?\n> bob\n\n";
  for (const BadFile& bad : kBadFiles) {
    for (const char* file : kWordFiles) {
      SCOPED_TRACE(std::string(file) + " " + bad.how);
      MemFileSystem mem;
      WordFiles(mem);
      const std::string old_memory = mem.files["memory"];
      bad.make(mem, file);
      const Outcome r = Play(mem, Script());
      EXPECT_EQ(r.status, bad.err);
      std::string loader = file;
      loader[0] = static_cast<char>(loader[0] - 'a' + 'A');
      const std::string last = LastLine(r.out);
      EXPECT_EQ(last, "Runtime error " + std::to_string(bad.err) + " at Load" + loader + " (" + file + ").");
      if (std::string(file) == "memory") {
        // "memory" is read after the name dialog, the others before the introduction.
        EXPECT_EQ(r.out.rfind(intro, 0), 0U);
        EXPECT_NE(r.out.find(name_prompt + last + "\n"), std::string::npos) << r.out;
      } else {
        EXPECT_EQ(r.out, last + "\n");
        EXPECT_EQ(mem.files["memory"], old_memory);
      }
      EXPECT_EQ(mem.files.count("fecalmatter.dmp"), 0U);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(BadWordFiles, AReadOnlyDirectoryKeepsTheOldMemory) {
  MemFileSystem mem;
  WordFiles(mem);
  const std::string old_memory = mem.files["memory"];
  mem.read_only = true;
  const Outcome r = Play(mem, "bob\nEND\nEND\nEND\nEND\nEND\nEND\nEND\nEND\nEND\nEND\n");
  EXPECT_EQ(r.status, EACCES);
  // The run reached its end: "duck", then the save's report.
  const std::string tail = "duck\nRuntime error 13 at SaveMemory (memory).\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_EQ(mem.files["memory"], old_memory);
  EXPECT_EQ(mem.files.count("fecalmatter.dmp"), 0U);
  EXPECT_EQ(mem.files.size(), 6U);
}

}  // namespace
}  // namespace morv
