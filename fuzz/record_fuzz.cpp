// Arbitrary bytes as a record: the first byte says whether the rest is the
// record's plain bytes or a file as handed over (compressed, or a link). A
// record is refused with a message, or accepted and played back to its end in
// memory; either way nothing crashes, and a replay ends in a status a game
// can end in.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "console/backends/plain.h"
#include "console/signals.h"
#include "main/modes.h"
#include "main/records.h"
#include "record/playback.h"
#include "record/record.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Stops a replay that writes without end; no part of the game catches it.
struct TooMuch {};
class CappedSink final : public morv::ByteSink {
 public:
  void Write(std::string_view bytes) override {
    size_ += bytes.size();
    if (size_ > (std::size_t{4} << 20U)) throw TooMuch{};
  }

 private:
  std::size_t size_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morv;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::variant<Record, RecordRefusal> got = data[0] % 2 == 0 ? DecodeRecord(rest, GameVersion()) : RecordFromBytes(rest);
  if (const auto* refused = std::get_if<RecordRefusal>(&got)) {
    Check(!refused->message.empty());
    return 0;
  }
  const Record& r = std::get<Record>(got);
  Playback p(r, ReplayPace{0});
  ReplayClock clock(p);
  StringSource none("");
  CappedSink out;
  PlainBackend plain(none, out);
  ReplayBackend backend(plain, p);
  ReplayFileSystem fs(p);
  int status = 0;
  try {
    status = PlayGame(backend, clock, fs, [](std::string_view) {});
  } catch (const TooMuch&) {
    SetPendingSignalForTest(0);
    return 0;
  }
  SetPendingSignalForTest(0);
  Check(status >= 0 && status <= 255);
  const bool matched = p.Finish(status, fs.files());
  Check(matched != p.diverged());
  return 0;
}
