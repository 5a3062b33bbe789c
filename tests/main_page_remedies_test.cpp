// The page's player has no command line: the remedies after a report speak of
// the page's own controls.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/backends/plain.h"
#include "console/clock.h"
#include "console/errors.h"
#include "main/modes.h"
#include "support/memfs.h"
#include "support/whole_run.h"

namespace morv {
namespace {

TEST(PageRemedies, SpeakOfThePageNeverOfTheCommandLine) {
  // (case, how the stored files are spoilt, status, what the line says, what it never says)
  struct Case {
    const char* name;
    void (*spoil)(MemFileSystem&, FaultyFileSystem&);
    int status;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"a missing word file", [](MemFileSystem& m, FaultyFileSystem&) { m.files.erase("bird"); }, ENOENT,
       {"Runtime error 2 at LoadBird (bird)", "Reset (under Word files) puts the default word files back",
        "Import"}},
      {"a full storage at the save",
       [](MemFileSystem&, FaultyFileSystem& f) { f.FailNth(FaultyFileSystem::Op::Write, 1, ENOSPC); }, ENOSPC,
       {"'memory' was not changed", "the browser's storage is full: Export what you want to keep, then Reset"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemFileSystem mem;
    test::PutNumberedFiles(mem);
    FaultyFileSystem faulty(mem);
    c.spoil(mem, faulty);
    StringSource in("bob\nEND\nEND\nEND\nEND\nEND\nEND\n");
    StringSink out;
    PlainBackend backend(in, out);
    VirtualClock clock(12U * 3600U * 1000U);
    std::string said;
    const int status = PlayGame(backend, clock, faulty, [&](std::string_view t) { said += t; }, {}, Remedies::Page);
    EXPECT_EQ(status, LinuxErrorNumber(c.status));  // as Linux numbers it, in every build
    for (const std::string& part : c.said) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    for (const char* never : {"morv --init", "MORV_DIR", "-C DIR", "ulimit", "the disk holding", "here ("}) {
      EXPECT_EQ(said.find(never), std::string::npos) << never << "\n" << said;
    }
  }
}

}  // namespace
}  // namespace morv
