// The word-file loader: "actions" is read again at the top of every main
// cycle, the other files once per run.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "rig.h"
#include "words/wordfiles.h"

namespace morv::bench {
namespace {

void BM_ReadRowsMemory(benchmark::State& state) {
  Rig rig;
  std::array<Str255, 40> rows{};
  std::array<Str255*, 40> slots{};
  for (std::size_t i = 0; i < rows.size(); ++i) slots[i] = &rows[i];
  const std::size_t bytes = rig.fs().files.at("memory").size();
  for (auto _ : state) {
    ReadRows(rig.fs(), "memory", slots.data(), static_cast<int>(slots.size()), "LoadMemory");
    benchmark::DoNotOptimize(rows);
  }
  if (rows[39].empty()) state.SkipWithError("memory has fewer than 40 rows");
  state.SetBytesProcessed(state.iterations() * static_cast<long>(bytes));
}
BENCHMARK(BM_ReadRowsMemory);

void BM_LoadMemory(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    LoadMemory(rig.d());
    benchmark::DoNotOptimize(rig.st().memory[40]);
  }
  if (rig.st().memory[40].empty()) state.SkipWithError("memory row 40 is empty");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadMemory);

void BM_LoadActions(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    LoadActions(rig.d());
    benchmark::DoNotOptimize(rig.st().actions[20]);
  }
  if (rig.st().actions[20] != "stuff") state.SkipWithError("actions row 20 is not \"stuff\"");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadActions);

}  // namespace
}  // namespace morv::bench
