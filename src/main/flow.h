// The program's spine: start, introduction, name dialog, the main cycles with
// their two scene draws, the overdose end and the end of a run.
#pragma once

#include <cstdint>
#include <optional>

#include "console/console.h"
#include "words/state.h"

namespace morv {

// The introduction's first steps, before a word is written: the tables
// cleared, the nouns filled, a target drawn and the word files but "memory"
// loaded.
void PrepareTables(Device& d);
void Introduction(Device& d);
void NameDialog(Device& d);
void SceneDispatchA(Device& d, int n);
void SceneDispatchB(Device& d, int n);
void OverdoseCheck(Device& d);

// Where a main cycle may begin: never in the same hundredth of a second as
// the one before it (on a fast machine, cycles that neither read nor pause
// would otherwise redraw the same scenes with the same seed many times over).
class CyclePacer {
 public:
  // Called at the top of every main cycle; waits for the next hundredth if needed.
  void AtTop(Console& c);

 private:
  std::optional<std::uint32_t> last_;
};

// Main cycles until one ends with RunState 0. A main cycle never begins in the
// same hundredth of a second as the one before it.
void RunMainCycles(Device& d);

// The whole run, from the first colours to the saved "memory".
void RunProgram(Device& d);

}  // namespace morv
