// The output as a plain byte stream: what was written in its plain form
// (console/bytesink.h), each line end as "\n", each accepted line and "\n",
// the interrupt mark as "^C\n"; colours, the clearing and the cursor leave
// nothing. It is held until the console shows, then handed to the byte sink
// in one write: that showing is the one place where the stream is written.
#pragma once

#include <string_view>

#include "console/bytesink.h"
#include "console/output.h"

namespace morv {

class PlainText : public OutputSink {
 public:
  // Room for the most that is held and what comes before the next passing, so
  // that the buffer never grows by doubling: the pages of both copies would
  // stay in memory.
  explicit PlainText(ByteSink& out) : out_(out) { pending_.reserve(kHeldAtMost + kHeldAtMost / 4); }

  void Text(std::string_view bytes) override {
    if (open_) pending_.AppendPlain(bytes);
  }
  void LineEnd() override {
    if (open_) pending_.push_back('\n');
  }
  void LineAccepted(std::string_view line) override;
  void InterruptMark() override {
    if (open_) pending_.append("^C\n");
  }
  // Throws the sink's IoError.
  void Show() override { Flush(); }
  // Held on until a showing, unless it has grown large: then shown as at any
  // showing (a record that fails there stops, as it would at a showing).
  void Pass() override {
    if (pending_.size() >= kHeldAtMost) Show();
  }
  // Four pages: what is held is resident, and larger writes save little.
  static constexpr std::size_t kHeldAtMost = 16 * 1024;
  // A failure then goes unsaid: nothing can be shown any more.
  void Finish() override;

  // Bytes written but not yet handed to the sink.
  [[nodiscard]] std::string_view pending() const { return pending_.view(); }

 protected:
  // Hands over what is held; what a failed write held is gone. Throws IoError.
  void Flush();
  // Keeps nothing more from now on.
  void Close() {
    open_ = false;
    pending_.clear();
  }
  [[nodiscard]] bool open() const { return open_; }
  PlainBytes& held() { return pending_; }

 private:
  ByteSink& out_;
  PlainBytes pending_;
  bool open_ = true;
};

}  // namespace morv
