// SPDX-License-Identifier: MIT
// The size of a shared game's link: a game of LINES typed lines from the
// default word files, played in-process on a clock that behaves as the real
// one does (the pauses and the pacing wait overshoot by a millisecond or two,
// each reading finds the time moved on by the game's own work, a player takes
// seconds per line), recorded as --record records; prints the game's length
// and the link's characters ("#r=" and the text form).
//   morv_record_link [LINES] [SECONDS_PER_LINE]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/backends/plain.h"
#include "console/bytesink.h"
#include "main/modes.h"
#include "record/compress.h"
#include "record/recording.h"
#include "support/memfs.h"
#include "words/defaults.h"

namespace {

using namespace morv;

// A small generator of its own, so that the figure is the same on every machine.
struct Lcg {
  std::uint64_t s;
  std::uint32_t Below(std::uint32_t n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>((s >> 33U) % n);
  }
};

class LikeRealClock final : public Clock {
 public:
  LikeRealClock(std::uint32_t start, unsigned per_line_ms) : ms_(start), per_line_(per_line_ms) {}
  std::uint32_t NowMs() override {
    ms_ += r_.Below(2);  // the game's own work between two readings
    return static_cast<std::uint32_t>(ms_ % kDayMs);
  }
  void Pause(unsigned ms, Waiter& w) override {
    w.WaitUntil(SteadyTime::min());
    ms_ += ms + r_.Below(3);
  }
  void LineTaken() override { ms_ += per_line_ / 2 + r_.Below(per_line_); }
  [[nodiscard]] bool Sleeps() const override { return false; }
  void WaitNextHundredth(std::uint32_t reading, Waiter& w) override {
    w.WaitUntil(SteadyTime::min());
    if (ms_ / 10U % (kDayMs / 10U) == reading) ms_ = (ms_ / 10U + 1U) * 10U + r_.Below(2);
  }
  [[nodiscard]] std::uint64_t elapsed_ms(std::uint32_t start) const { return ms_ - start; }

 private:
  std::uint64_t ms_;
  unsigned per_line_;
  Lcg r_{0x6c696e6bULL};
};

const char* const kWords[] = {"hello", "there", "the", "a", "what", "why", "banana", "llama", "morv", "duck",
                              "kitty", "portal", "acid", "frog", "jeb", "ed", "pete", "ralph", "stan", "you"};

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 130;
  const unsigned per_line = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2]) * 1000) : 4500U;
  std::string input = "Bob\n";
  Lcg r{0x7479706bULL};
  for (int i = 0; i < lines; ++i) {
    std::string line;
    for (std::uint32_t w = 0, n = 1 + r.Below(7); w < n; ++w) line += std::string(w ? " " : "") + kWords[r.Below(20)];
    if (r.Below(10) == 0) line = "/list";
    input += line + "\n";
  }
  for (int i = 0; i < 20; ++i) input += "0 END\n";

  MemFileSystem fs;
  for (const DefaultWordFile& f : DefaultWordFiles()) fs.files[std::string(f.name)] = f.Text();
  StringSource in(input);
  StringSink out;
  PlainBackend plain(in, out);
  const std::uint32_t start = 15U * 3600U * 1000U + 4321U;
  LikeRealClock clock(start, per_line);
  Recorder rec(ClockKind::Real);
  rec.StartFrom(fs);
  RecordingClock rclock(clock, rec);
  RecordingBackend rbackend(plain, rec);
  int status = 0;
  {
    RecordingFileSystem rfs(fs, rec);
    status = PlayGame(rbackend, rclock, rfs, [](std::string_view) {});
    rfs.Settle();
  }
  std::string why;
  const auto record = rec.Finish(status, why);
  if (!record) {
    std::fprintf(stderr, "no record: %s\n", why.c_str());
    return 1;
  }
  const std::string raw = EncodeRecord(*record);
  const auto packed = Compress(raw);
  if (!packed) return 1;
  const std::string link = "#r=" + ToTextForm(*packed);
  if (std::getenv("MORV_LINK_SPLIT") != nullptr) {
    // What the parts cost, each packed alone.
    auto packed_size = [](const std::string& bytes) { return Compress(bytes).value_or("").size(); };
    std::fprintf(stderr, "keys %zu (packed %zu), readings after lines %zu (packed %zu), other readings %zu (packed %zu), "
                 "stamps %zu\n", record->keys.size(), packed_size(record->keys), record->line_readings.size(),
                 packed_size(record->line_readings), record->game_readings.size(), packed_size(record->game_readings),
                 record->answers.size());
  }
  std::printf("{\"status\": %d, \"lines\": %d, \"seconds\": %.1f, \"readings\": %llu, \"defaults\": %s, "
              "\"raw_bytes\": %zu, \"packed_bytes\": %zu, \"link_chars\": %zu}\n",
              status, lines, static_cast<double>(clock.elapsed_ms(start)) / 1000.0,
              static_cast<unsigned long long>(record->outcome.readings), record->defaults ? "true" : "false",
              raw.size(), packed->size(), link.size());
  return 0;
}
