// The word-file loader: "actions" is asked for at the top of every main
// cycle, the other files read once per run.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "rig.h"
#include "words/wordfiles.h"

namespace morv::bench {
namespace {

void BM_ReadRowsMemory(benchmark::State& state) {
  Rig rig;
  std::array<Str255, 40> rows{};
  const RowsOut put = [&rows](int i, std::string_view text) { rows[static_cast<std::size_t>(i)] = text; };
  const std::size_t bytes = rig.fs().files.at("memory").size();
  for (auto _ : state) {
    ReadRows(rig.fs(), "memory", put, static_cast<int>(rows.size()), "LoadMemory");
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

// The real files of a temporary directory, the default "actions" among them,
// on a clock an hour past their times: as the game finds a file at almost
// every main cycle, long unchanged.
class LongAfter final : public FileSystem {
 public:
  int Open(const std::string& p, int f, mode_t m, int& fd) override { return real_.Open(dir_ + p, f, m, fd); }
  int Read(int fd, char* b, std::size_t max, std::size_t& got) override { return real_.Read(fd, b, max, got); }
  int Write(int fd, const char* b, std::size_t len) override { return real_.Write(fd, b, len); }
  int Flush(int fd) override { return real_.Flush(fd); }
  int Sync(int fd) override { return real_.Sync(fd); }
  int Rename(const std::string& a, const std::string& b) override { return real_.Rename(dir_ + a, dir_ + b); }
  int Close(int fd) override { return real_.Close(fd); }
  int Unlink(const std::string& p) override { return real_.Unlink(dir_ + p); }
  int List(std::vector<std::string>& names) override { return real_.List(names); }
  int Stat(const std::string& p, FileStamp& s) override { return real_.Stat(dir_ + p, s); }
  std::int64_t Now() override { return real_.Now() + std::int64_t{3600} * 1'000'000'000; }

  bool Make(const std::string& actions) {
    char dir[] = "/tmp/morv-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return false;
    dir_ = std::string(dir) + "/";
    std::FILE* f = std::fopen((dir_ + "actions").c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(actions.data(), 1, actions.size(), f) == actions.size();
    return std::fclose(f) == 0 && ok;
  }
  ~LongAfter() override {
    if (dir_.empty()) return;
    ::unlink((dir_ + "actions").c_str());
    ::rmdir(dir_.c_str());
  }

 private:
  PosixFileSystem real_;
  std::string dir_;
};

// "actions" as the game loads it at every main cycle from a real file that
// has not changed: one stat, and the kept rows copied into the table.
void BM_LoadActionsRealFile(benchmark::State& state) {
  Rig rig;
  LongAfter fs;
  if (!fs.Make(rig.fs().files.at("actions"))) {
    state.SkipWithError("no temporary directory");
    return;
  }
  auto d = std::make_unique<Device>(rig.con(), fs);
  for (auto _ : state) {
    LoadActions(*d);
    benchmark::DoNotOptimize(d->st.actions[20]);
  }
  if (d->st.actions[20] != "stuff") state.SkipWithError("actions row 20 is not \"stuff\"");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoadActionsRealFile);

// The read that a change of "actions" costs: open, read, parse, close.
void BM_ReadActionsRealFile(benchmark::State& state) {
  Rig rig;
  LongAfter fs;
  if (!fs.Make(rig.fs().files.at("actions"))) {
    state.SkipWithError("no temporary directory");
    return;
  }
  auto& actions = rig.st().actions;
  const RowsOut put = [&actions](int i, std::string_view text) { actions.Set(i + 1, text); };
  for (auto _ : state) {
    ReadRows(fs, "actions", put, 20, "LoadActions");
    benchmark::DoNotOptimize(rig.st().actions[20]);
  }
  if (rig.st().actions[20] != "stuff") state.SkipWithError("actions row 20 is not \"stuff\"");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadActionsRealFile);

}  // namespace
}  // namespace morv::bench
