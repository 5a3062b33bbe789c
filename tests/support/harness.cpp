#include "support/harness.h"

#include "words/defaults.h"

namespace morv::test {

Rig::Rig(std::string input, std::uint32_t clock_ms)
    : source_(std::move(input)),
      backend_(source_, sink_),
      clock_(clock_ms),
      console_(backend_, clock_),
      device_(std::make_unique<Device>(console_, fs_)) {}

std::string Rig::Output() {
  console_.Show();
  return sink_.data();
}

void Rig::ClearOutput() {
  console_.Show();
  sink_.clear();
}

std::string CrLf(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\r\n";
  return out;
}

void Rig::SetFile(const std::string& name, const std::vector<std::string>& rows) {
  fs_.files[name] = CrLf(rows);
}

void Rig::SetDefaultFiles() {
  for (const auto& f : DefaultWordFiles()) {
    std::vector<std::string> rows(f.rows.begin(), f.rows.end());
    SetFile(std::string(f.name), rows);
  }
}

std::vector<std::string> ActionWords() {
  return {"beat",  "kick",  "slap", "dose",   "amputate", "eat",    "molest", "levitate", "sing",   "fart",
          "sleep", "smell", "hurl", "remove", "put",      "report", "fish",   "hunt",     "bounce", "stuff"};
}

}  // namespace morv::test
