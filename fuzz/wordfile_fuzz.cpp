// Arbitrary bytes as a word file: the rows obey the reading rules, and saving
// then loading "memory" gives back the same 40 rows (after the save's replacements).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/plain.h"
#include "words/memfs.h"
#include "words/wordfiles.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morv;
  StringSource in("");
  StringSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(0);
  Console con(backend, clock);
  MemFileSystem fs;
  fs.files["memory"].assign(reinterpret_cast<const char*>(data), size);
  fs.files["bird"] = fs.files["memory"];
  auto d = std::make_unique<Device>(con, fs);

  LoadBird(*d);
  Check(d->st.row_index == 21);
  LoadMemory(*d);
  Check(d->st.row_index == 40);
  for (int r = 1; r <= 40; ++r) {
    const Str255& row = d->st.memory[r];
    Check(row.size() <= 255);
    for (char c : row.view()) Check(c != '\r' && c != 26);
    if (r <= 21) Check(row == d->st.bird[r].view());
  }

  SaveMemory(*d);
  Check(fs.open_count() == 0);
  Check(fs.files.size() == 3);  // memory, bird, fecalmatter.dmp: no temporary left
  const std::string saved = fs.files["memory"];
  std::size_t lines = 0;
  for (std::size_t i = 0; i + 1 < saved.size(); ++i) lines += saved[i] == '\r' && saved[i + 1] == '\n';
  Check(lines == 40 && saved.size() >= 2 && saved.substr(saved.size() - 2) == "\r\n");

  State before = d->st;
  LoadMemory(*d);
  for (int r = 1; r <= 40; ++r) {
    // A row holding an LF right after its last byte... cannot exist: an LF is
    // an ordinary byte only away from a CR. Rows come back exactly.
    Check(d->st.memory[r] == before.memory[r].view());
  }
  return 0;
}
