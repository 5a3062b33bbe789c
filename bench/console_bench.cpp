// The screen model's writing and scrolling, and the plain console's way out:
// every character of a run passes through both.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "console/screen.h"
#include "rig.h"

namespace morv::bench {
namespace {

std::string Line80() {
  std::string line;
  for (int i = 0; i < 80; ++i) line.push_back(static_cast<char>('a' + i % 26));
  return line;
}

// 80 characters from column 1 of the bottom row: the last one wraps, so the
// screen scrolls once per line.
void BM_ScreenPutScrolling(benchmark::State& state) {
  const std::string line = Line80();
  ScreenModel screen;
  screen.GotoXY(1, ScreenModel::kRows);
  for (auto _ : state) {
    screen.Put(line);
    benchmark::DoNotOptimize(screen.At(1, ScreenModel::kRows - 1));
  }
  if (screen.col() != 1 || screen.row() != ScreenModel::kRows || screen.pending_scrolls() == 0) {
    state.SkipWithError("the lines did not scroll");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(line.size()));
}
BENCHMARK(BM_ScreenPutScrolling);

// A short line with its line end, the common case of the scenes.
void BM_ScreenPutShortLine(benchmark::State& state) {
  constexpr std::string_view kLine = "JEB: the bandicoots are coming";
  ScreenModel screen;
  for (auto _ : state) {
    screen.Put(kLine);
    screen.NewLine();
    benchmark::DoNotOptimize(screen.At(1, 1));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(kLine.size()));
}
BENCHMARK(BM_ScreenPutShortLine);

// Console::WriteLine on the plain console as the program has it (no screen
// model): the pending bytes and, every 25 lines, the flush that a read or a
// pause would do.
void BM_ConsoleWriteLinePlain(benchmark::State& state) {
  const std::string line = Line80();
  Rig rig;
  Console& con = rig.con();
  int lines = 0;
  for (auto _ : state) {
    con.WriteLine(line);
    if (++lines == 25) {
      con.Show();
      lines = 0;
    }
  }
  con.Show();
  if (rig.written() != static_cast<std::size_t>(state.iterations()) * (line.size() + 1)) {
    state.SkipWithError("the plain console lost bytes");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<long>(line.size() + 1));
}
BENCHMARK(BM_ConsoleWriteLinePlain);

}  // namespace
}  // namespace morv::bench
