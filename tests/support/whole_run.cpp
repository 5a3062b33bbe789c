/*
 * Plays a whole game in memory and hands back its status and texts, and fills a memory file system
 * with the word files such a run reads. PlayRun wires input, sink, backend and clock together and
 * plays through PlayBounded, which turns the sink's exception into a test failure. The output
 * collected up to then is still returned.
 */
#include "support/whole_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "console/screen.h"
#include "main/modes.h"
#include "support/harness.h"
#include "words/defaults.h"

namespace morv::test {

void BoundedSink::Write(std::string_view bytes) {
  // Stored bytes never exceed the cap, so the subtraction cannot wrap. With cap 10 and 8 bytes
  // held, a write of 5 keeps 2 and throws; a write of 2 fits exactly.
  if (data_.size() + bytes.size() > cap_) {
    data_.append(bytes.substr(0, cap_ - data_.size()));
    throw RunawayOutput{};
  }
  data_.append(bytes);
}

int PlayBounded(Backend& backend, Clock& clock, FileSystem& fs, std::string& errors, const BoundedSink& out,
                std::initializer_list<OutputSink*> outputs) {
  try {
    return PlayGame(backend, clock, fs, [&](std::string_view t) { errors += t; }, outputs);
  } catch (const RunawayOutput&) {
    const std::string& shown = out.data();
    const std::size_t tail = shown.size() < 400 ? 0 : shown.size() - 400;
    ADD_FAILURE() << "the run wrote more than " << shown.size()
                  << " bytes and was stopped: it seems to loop. It ended:\n"
                  << shown.substr(tail);
    // Stopping may write to the full sink again, and that second throw must not escape into the
    // test.
    try {
      backend.Stop();
    } catch (const RunawayOutput&) {  // NOLINT(bugprone-empty-catch): the sink is full
    }
    return -1;
  }
}

RunResult PlayRun(FileSystem& fs, const std::string& input, std::uint32_t start_ms, ScreenModelKept model) {
  RunResult r;
  // Counts line ends, so a last line without one is not counted.
  const auto lines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  if (lines > kMaxRunLines) {
    ADD_FAILURE() << "a whole run is fed " << lines << " lines, more than the " << kMaxRunLines
                  << " a test may give it";
    return r;
  }
  StringSource in(input);
  BoundedSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(start_ms);
  const auto screen = std::make_unique<ScreenModel>();
  // Without a model the list still holds one entry, a null pointer.
  r.status = PlayBounded(backend, clock, fs, r.err, out, {model == ScreenModelKept::Yes ? screen.get() : nullptr});
  r.out = out.data();
  return r;
}

void PutDefaultFiles(MemFileSystem& fs, std::string_view leave_out) {
  for (const DefaultWordFile& f : DefaultWordFiles()) {
    if (f.name == leave_out) continue;
    fs.files[std::string(f.name)] = CrLf(f);
  }
}

// Replaces files of these names and leaves others in place.
void PutNumberedFiles(MemFileSystem& fs) {
  fs.files["actions"] = CrLf(ActionWords());
  fs.files["memory"] = CrLf(Numbered("line ", 40));
  fs.files["maggot"] = CrLf(Numbered("MAGGOT", 20));
  fs.files["nord"] = CrLf(Numbered("NORD", 20));
  fs.files["verns"] = CrLf(Numbered("VERNS", 20));
  fs.files["bird"] = CrLf(Numbered("BIRD", 21));
}

}  // namespace morv::test
