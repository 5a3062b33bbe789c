// The word-file loader: "actions" is read again at the top of every main
// cycle, the other files once per run.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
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

// The same read from a real file, as the game does it at every main cycle: the
// figure that counts, since opening, reading and closing the file cost more
// than the parsing.
void BM_LoadActionsRealFile(benchmark::State& state) {
  Rig rig;
  char dir[] = "/tmp/morv-bench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    state.SkipWithError("no temporary directory");
    return;
  }
  const std::string path = std::string(dir) + "/actions";
  const std::string& content = rig.fs().files.at("actions");
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }
  PosixFileSystem fs;
  std::array<Str255*, 20> slots{};
  for (int i = 0; i < 20; ++i) slots[static_cast<std::size_t>(i)] = rig.st().actions.Slot(i + 1);
  ReadCache cache;  // as the game keeps it: the file is the same at almost every cycle
  for (auto _ : state) {
    ReadRows(fs, path, slots.data(), static_cast<int>(slots.size()), "LoadActions", &cache);
    benchmark::DoNotOptimize(rig.st().actions[20]);
  }
  if (rig.st().actions[20] != "stuff") state.SkipWithError("actions row 20 is not \"stuff\"");
  state.SetItemsProcessed(state.iterations());
  ::unlink(path.c_str());
  ::rmdir(dir);
}
BENCHMARK(BM_LoadActionsRealFile);

}  // namespace
}  // namespace morv::bench
