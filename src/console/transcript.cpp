#include "console/transcript.h"

#include <cerrno>

#include "console/errors.h"

namespace morv {

void TranscriptBackend::Wrote(std::string_view bytes) {
  inner_.Wrote(bytes);
  if (error_number_ == 0) AppendPlainBytes(pending_, bytes);
}

void TranscriptBackend::LineEnd() {
  inner_.LineEnd();
  if (error_number_ == 0) pending_.push_back('\n');
}

void TranscriptBackend::LineAccepted(std::string_view line) {
  inner_.LineAccepted(line);
  if (error_number_ == 0) {
    AppendPlainBytes(pending_, line);
    pending_.push_back('\n');
  }
}

void TranscriptBackend::InterruptMark() {
  inner_.InterruptMark();
  if (error_number_ == 0) pending_.append("^C\n");
}

void TranscriptBackend::Flush() {
  if (pending_.empty() || error_number_ != 0) return;
  std::string chunk;
  chunk.swap(pending_);
  try {
    record_.Write(chunk);
  } catch (const IoError& e) {
    // A full disk under the transcript is no reason to end the game.
    error_number_ = e.error_number > 0 ? e.error_number : EIO;
  }
}

void TranscriptBackend::Show(ScreenModel& screen) {
  Flush();
  inner_.Show(screen);
}

void TranscriptBackend::Stop() {
  Flush();
  inner_.Stop();
}

}  // namespace morv
