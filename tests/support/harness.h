// A fresh game for a test: state, a scripted plain console on a virtual clock
// that also feeds a screen model, and an in-memory directory of word files.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/backends/plain.h"
#include "console/screen.h"
#include "support/lists.h"
#include "support/memfs.h"
#include "words/defaults.h"
#include "words/state.h"

namespace morv::test {

class Rig {
 public:
  // `input` is what the user types (lines ending in "\n"); the clock starts at `clock_ms`.
  explicit Rig(std::string input = {}, std::uint32_t clock_ms = 12 * 3600 * 1000);

  Device& d() { return *device_; }
  State& st() { return device_->st; }
  Console& con() { return console_; }
  // What the terminal would show of the run.
  ScreenModel& screen() { return screen_; }
  VirtualClock& clock() { return clock_; }
  MemFileSystem& fs() { return fs_; }

  // Everything written so far, in the plain console's form.
  std::string Output();
  // Forgets what was written so far.
  void ClearOutput();

  // Word files "memory", "actions", "maggot", "bird", "nord", "verns" with the
  // given rows, CR LF ended; an empty list leaves a file out.
  void SetFile(const std::string& name, const std::vector<std::string>& rows);
  // The default word files a new player gets.
  void SetDefaultFiles();

 private:
  StringSource source_;
  StringSink sink_;
  PlainBackend backend_;
  ScreenModel screen_;
  VirtualClock clock_;
  Console console_;
  MemFileSystem fs_;
  std::unique_ptr<Device> device_;
};

// A state in which every row says where it is ("M0".."M40" in Memory, "B1".."B21"
// in Bird, "V", "G" and "N" rows in Verns, Maggot and Nord), with the cast, the
// nouns, Ed's words and the twenty usual command words, Target "NOBODY",
// RunState 5 and ScratchIndex 77.
void Prepare(State& st);

// The twenty usual command words in Actions, then the given rows changed.
void SetActions(State& st, const std::map<int, std::string>& changes = {});

// What "/list" prints with the usual command words.
std::string ListOutput();

// The ways a word file cannot be read, made in an in-memory directory, and
// the error number each gives.
struct BadWordFile {
  const char* how;
  void (*make)(MemFileSystem& fs, const std::string& name);
  int err;
};
extern const std::array<BadWordFile, 3> kBadWordFiles;

// stem + "1" .. stem + n.
std::vector<std::string> Numbered(const std::string& stem, int n);

// Rows joined as a file: each row then CR LF.
std::string CrLf(const std::vector<std::string>& rows);
// A default word file as it stands on disk, joined here rather than by the game.
std::string CrLf(const DefaultWordFile& file);

}  // namespace morv::test
