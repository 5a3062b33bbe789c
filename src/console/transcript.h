// A backend that forwards every call to the real one and keeps, beside it, a
// record of the run in the plain console's form: what was written, each line
// end as "\n", each accepted line followed by "\n". The record goes to its
// sink whenever the real backend is asked to show, and at the stop, so a run
// that ends by an interrupt or a signal still leaves everything up to there.
#pragma once

#include <string>
#include <string_view>

#include "console/backend.h"
#include "console/bytesink.h"

namespace morv {

class TranscriptBackend final : public Backend {
 public:
  TranscriptBackend(Backend& inner, ByteSink& record) : inner_(inner), record_(record) {}

  void Wrote(std::string_view bytes) override;
  void LineEnd() override;
  void LineAccepted(std::string_view line) override;
  void InterruptMark() override;
  void Show(ScreenModel& screen) override;
  Key NextKey() override { return inner_.NextKey(); }
  std::string_view TakePrintableRun(std::size_t max) override { return inner_.TakePrintableRun(max); }
  void WaitUntil(SteadyTime deadline) override { inner_.WaitUntil(deadline); }
  void Start() override { inner_.Start(); }
  [[nodiscard]] bool WantsScreenModel() const override { return inner_.WantsScreenModel(); }
  void Stop() override;

  // 0, or the error number of the write that failed; recording stops there,
  // the game goes on.
  [[nodiscard]] int error_number() const { return error_number_; }

 private:
  void Flush();
  Backend& inner_;
  ByteSink& record_;
  std::string pending_;
  int error_number_ = 0;
};

}  // namespace morv
