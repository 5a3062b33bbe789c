// The program's spine: start, introduction, name dialog, the main cycles with
// their two scene draws, the overdose end and the end of a run.
#pragma once

#include "words/state.h"

namespace morv {

void Introduction(Device& d);
void NameDialog(Device& d);
void SceneDispatchA(Device& d, int n);
void SceneDispatchB(Device& d, int n);
void OverdoseCheck(Device& d);

// Main cycles until one ends with RunState 0. A main cycle never begins in the
// same hundredth of a second as the one before it.
void RunMainCycles(Device& d);

// The whole run, from the first colours to the saved "memory".
void RunProgram(Device& d);

}  // namespace morv
