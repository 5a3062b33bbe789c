#include "console/transcript.h"

#include <cerrno>

#include "console/errors.h"

namespace morv {

void Transcript::Show() {
  try {
    Flush();
  } catch (const IoError& e) {
    // A full disk under the transcript is no reason to end the game.
    error_number_ = e.error_number > 0 ? e.error_number : EIO;
    Close();
  }
}

}  // namespace morv
