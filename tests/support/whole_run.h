// Whole runs played in-process, the way main() plays them, on the plain
// console with the virtual clock, with bounds: a run that loops (the pacing
// of the main cycle broken, say) fails its test within seconds with a
// message instead of growing its output without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/clock.h"
#include "console/output.h"
#include "console/backends/plain.h"
#include "support/memfs.h"
#include "words/files.h"

namespace morv::test {

// The virtual clock before the name prompt: ClearTables' 40 pauses of 20 ms,
// then the introduction's pauses.
constexpr std::uint32_t kClearTablesMs = 40U * 20U;
constexpr std::uint32_t kIntroductionPausesMs = 2220U + 210U + 220U + 120U + 220U + 220U + 300U + 200U + 400U;

// The first line a run shows, and Morv's question of the name dialog.
constexpr std::string_view kFirstLine = "Oh...way to go...you just fell through the portal of insanity...\n";
constexpr std::string_view kAskName = "Morv: Hello...tell me...do you have a name...or shall I call you Bob?\n";

// The most a whole run may write, and the most lines a test may feed one.
constexpr std::size_t kMaxRunOutput = std::size_t{8} << 20;
constexpr std::size_t kMaxRunLines = 20000;

// Thrown by BoundedSink past its cap; no part of the game catches it.
struct RunawayOutput {};

// The in-memory sink of a whole run: keeps at most `cap` bytes.
class BoundedSink final : public ByteSink {
 public:
  explicit BoundedSink(std::size_t cap = kMaxRunOutput) : cap_(cap) {}
  void Write(std::string_view bytes) override;
  [[nodiscard]] const std::string& data() const { return data_; }

 private:
  std::size_t cap_;
  std::string data_;
};

// PlayGame, with a test failure (and status -1) in place of a run that
// outgrows its sink. `out` is the run's sink, for the message.
// `outputs` go to PlayGame.
int PlayBounded(Backend& backend, Clock& clock, FileSystem& fs, std::string& errors, const BoundedSink& out,
                std::initializer_list<OutputSink*> outputs = {});

struct RunResult {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // what was meant for standard error
};

// Whether an in-process run on the plain console also feeds a screen model,
// or goes without one as the program's own plain console does.
enum class ScreenModelKept { Yes, No };

// One run on `input` (lines ending in "\n", at most kMaxRunLines of them),
// starting at `start_ms` after midnight.
RunResult PlayRun(FileSystem& fs, const std::string& input, std::uint32_t start_ms = 12U * 3600U * 1000U,
                  ScreenModelKept model = ScreenModelKept::Yes);

// The default word files a new player gets, less the one named `leave_out`.
void PutDefaultFiles(MemFileSystem& fs, std::string_view leave_out = {});

// Small word files whose rows say where they are: the twenty usual command
// words, Memory "line 1".."line 40", "MAGGOT1".., "NORD1".., "VERNS1".. and
// "BIRD1".."BIRD21".
void PutNumberedFiles(MemFileSystem& fs);

}  // namespace morv::test
