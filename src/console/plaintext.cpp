#include "console/plaintext.h"

#include "console/errors.h"

namespace morv {

void PlainText::LineAccepted(std::string_view line) {
  if (!open_) return;
  pending_.AppendPlain(line);
  pending_.push_back('\n');
}

void PlainText::Flush() {
  if (pending_.empty()) return;
  // The buffer is kept for the next bytes.
  struct Emptied {
    PlainBytes& s;
    ~Emptied() { s.clear(); }
  } emptied{pending_};
  out_.Write(pending_.view());
}

void PlainText::Finish() {
  try {
    Flush();
  } catch (const IoError&) {  // NOLINT(bugprone-empty-catch): the exit status still tells
  }
}

}  // namespace morv
