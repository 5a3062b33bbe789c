/*
 * Builds the in-memory game: the constructor stores the default word files, from which
 * StartLikeTheGame later fills the tables.
 */
#include "rig.h"

#include <algorithm>
#include <cstring>

#include "main/flow.h"
#include "words/defaults.h"
#include "words/wordfiles.h"

namespace morv::bench {

std::size_t EndlessSource::Read(char* buf, std::size_t max) {
  // Without this return, the modulo below would divide by zero.
  if (text_.empty()) return 0;
  std::size_t done = 0;
  while (done < max) {
    const std::size_t n = std::min(max - done, text_.size() - pos_);
    // With "ed\n" and max 8, the copies are 3, 3 and 2 bytes, leaving pos_ at 2 for the next call.
    std::memcpy(buf + done, text_.data() + pos_, n);
    done += n;
    pos_ = (pos_ + n) % text_.size();
  }
  return done;
}

Rig::Rig(std::string answers)
    : source_(std::move(answers)),
      backend_(std::make_unique<PlainBackend>(source_, sink_)),
      clock_(12U * 3600U * 1000U),
      console_(*backend_, clock_),
      device_(std::make_unique<Device>(console_, fs_)) {
  for (const DefaultWordFile& f : DefaultWordFiles()) fs_.files[std::string(f.name)] = f.Text();
}

void Rig::StartLikeTheGame() {
  Device& dev = *device_;
  PrepareTables(dev);
  LoadMemory(dev);
  dev.st.run_state = 5;
  console_.Show();
}

}  // namespace morv::bench
