// The transcript: a record of the run in the plain console's form, whatever
// console shows it: what was written, each line end as "\n", each accepted
// line followed by "\n". The record goes to its sink whenever the console
// shows, and at the end, so a run that ends by an interrupt or a signal still
// leaves everything up to there.
#pragma once

#include "console/bytesink.h"
#include "console/plaintext.h"

namespace morv {

class Transcript final : public PlainText {
 public:
  explicit Transcript(ByteSink& record) : PlainText(record) {}

  void Show() override;
  void Finish() override { Show(); }

  // 0, or the error number of the write that failed; recording stops there,
  // the game goes on.
  [[nodiscard]] int error_number() const { return error_number_; }

 private:
  int error_number_ = 0;
};

}  // namespace morv
