// Line analysis and the slash-command parse: the work done for every line a
// scene hands over, which a scripted run does a million times.
#include <benchmark/benchmark.h>

#include <string_view>

#include "reading/reading.h"
#include "rig.h"

namespace morv::bench {
namespace {

// 126 characters, the longest line the keyboard gives: it opens with a name,
// has no trailing punctuation, and its last word is in no Bird row, so Ed
// never babbles and nothing is written.
constexpr std::string_view kLongLine =
    "kite man, the bandicoots are coming to the palace of glomphidious with a plastic spoon "
    "and a small fat rat clinging to my legs";
static_assert(kLongLine.size() == 126);

bool TablesFull(const State& s) {
  for (int row = 1; row <= 21; ++row) {
    if (s.bird[row].empty()) return false;
  }
  for (int row = 1; row <= 10; ++row) {
    if (s.targets[row].name.empty()) return false;
  }
  return true;
}

void BM_AnalyseLine(benchmark::State& state) {
  Rig rig;
  rig.StartLikeTheGame();
  State& s = rig.st();
  if (!TablesFull(s)) {
    state.SkipWithError("Bird and Targets are not full");
    return;
  }
  s.input_line = kLongLine;  // the analysis leaves it as it is
  for (auto _ : state) {
    AnalyseLine(rig.d());
    benchmark::DoNotOptimize(s.memory[1]);
  }
  rig.con().Show();
  if (s.input_line != kLongLine || s.target != "KITE MAN" || s.repeat_count != 0 ||
      rig.written() != 0) {
    state.SkipWithError("the line did not take the quiet path it was chosen for");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseLine);

// A line of words whose last word counts as repetition: every 21st analysis
// lets Ed babble two lines, so this is the analysis with its output.
void BM_AnalyseLineWithBabble(benchmark::State& state) {
  Rig rig;
  rig.StartLikeTheGame();
  State& s = rig.st();
  for (auto _ : state) {
    s.input_line = "ed says hello to the duck";
    AnalyseLine(rig.d());
    rig.con().Show();
  }
  if (state.iterations() > 22 && rig.written() == 0) state.SkipWithError("Ed never babbled");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnalyseLineWithBabble);

// "/" and a word that no row of Actions holds: the whole parse, no dialogue.
void BM_SlashCommandsNoMatch(benchmark::State& state) {
  Rig rig;
  rig.StartLikeTheGame();
  State& s = rig.st();
  for (auto _ : state) {
    s.input_line = "/zap the llama with a rubber chicken and a plastic spoon";
    SlashCommands(rig.d());
    benchmark::DoNotOptimize(s.input_line);
  }
  rig.con().Show();
  if (s.input_line.empty() || rig.written() != 0) state.SkipWithError("a dialogue ran");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlashCommandsNoMatch);

// "/list": the parse and the twenty command words written out.
void BM_SlashCommandsList(benchmark::State& state) {
  Rig rig;
  rig.StartLikeTheGame();
  State& s = rig.st();
  for (auto _ : state) {
    s.input_line = "/list";
    SlashCommands(rig.d());
    rig.con().Show();
  }
  if (!s.input_line.empty() || rig.written() == 0) state.SkipWithError("/list did not run");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlashCommandsList);

// "/kick": the dialogue with its two answers read from the keyboard.
void BM_SlashCommandsDialogue(benchmark::State& state) {
  Rig rig("ed\nshin\n");
  rig.StartLikeTheGame();
  State& s = rig.st();
  for (auto _ : state) {
    s.input_line = "/kick";
    SlashCommands(rig.d());
    rig.con().Show();
  }
  if (!s.input_line.empty() || rig.written() == 0) state.SkipWithError("the dialogue did not run");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlashCommandsDialogue);

}  // namespace
}  // namespace morv::bench
