// The line analysis as its rules read, a character at a time, with none of
// the product's shortcuts: the recognition buffer compared with every Name
// after each character, the split's word buffer copied and tested for the
// control words after each character, every Bird row compared in the tally.
// Tests and the game fuzzer hold the product's analysis against it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "words/state.h"

namespace morv::test {

// AnalyseLine read literally: recognition, LiteralSplitAndLearn, Ed's babble,
// the punctuation replies, the slash commands (the product's own: they read
// no shortcut), LiteralRepeatTally.
void LiteralAnalyseLine(Device& d);
void LiteralSplitAndLearn(Device& d);
void LiteralRepeatTally(Device& d);

// Two games alike, on the default word files and the virtual clock from
// `start_ms`, `prepare` run on each state: one analyses each line with the
// product's AnalyseLine, the other with LiteralAnalyseLine. Empty when every
// table, every shared text and number and the console's output agree after
// every line; else what differed first, and after which line.
std::string CompareAnalyses(const std::vector<std::string>& lines, std::uint32_t start_ms,
                            const std::function<void(State&)>& prepare = {});

// Every table row of a state by name ("memory[3]", "targets[2].subject"), in
// one order: what the comparison above holds side by side, and what tests
// take to say which rows an operation changed.
using TableRow = std::function<void(const std::string& name, std::string_view text)>;
void ForEachTableRow(const State& st, const TableRow& row);

// Lines for that comparison from a seed: names of the cast and names inside
// names, the four marks, the reload word in its forms, "END" in its cases,
// double and trailing spaces, empty lines, lines of every length to 255.
std::vector<std::string> AnalysisLines(std::uint32_t seed, std::size_t count);

}  // namespace morv::test
