// A fresh game for a test: state, a scripted plain console on a virtual clock,
// and an in-memory directory of word files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/plain.h"
#include "words/memfs.h"
#include "words/state.h"

namespace morv::test {

class Rig {
 public:
  // `input` is what the user types (lines ending in "\n"); the clock starts at `clock_ms`.
  explicit Rig(std::string input = {}, std::uint32_t clock_ms = 12 * 3600 * 1000);

  Device& d() { return *device_; }
  State& st() { return device_->st; }
  Console& con() { return console_; }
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
  VirtualClock clock_;
  Console console_;
  MemFileSystem fs_;
  std::unique_ptr<Device> device_;
};

// The twenty command words of the "actions" file, in row order.
std::vector<std::string> ActionWords();

// Rows joined as a file: each row then CR LF.
std::string CrLf(const std::vector<std::string>& rows);

}  // namespace morv::test
