// Arbitrary bytes as a word file: the rows obey the reading rules, the real
// reader (descriptors, on a temporary file) gives the rows the in-memory one
// gives, and saving then loading "memory" gives back the same 40 rows (after
// the save's replacements).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/fdwrite.h"
#include "console/backends/plain.h"
#include "support/memfs.h"
#include "words/files.h"
#include "words/wordfiles.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// One temporary file for the whole session, rewritten for every input and
// removed with its directory when the fuzzer exits.
char g_dir[] = "/tmp/morv-fuzz-XXXXXX";
std::string g_file;

void RemoveRealFile() {
  ::unlink(g_file.c_str());
  ::rmdir(g_dir);
}

const std::string& RealFile() {
  if (g_file.empty()) {
    Check(::mkdtemp(g_dir) != nullptr);
    g_file = std::string(g_dir) + "/bird";
    std::atexit(RemoveRealFile);
  }
  return g_file;
}

void WriteRealFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(RealFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Check(fd >= 0);
  Check(morv::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(data), size)) == 0);
  Check(::close(fd) == 0);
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
    const std::string_view row = d->st.memory[r];
    Check(row.size() <= 255);
    for (char c : row) Check(c != '\r' && c != 26);
    if (r <= 21) Check(row == d->st.bird[r]);
  }

  // The same bytes on disk, through the descriptor-based file layer.
  WriteRealFile(data, size);
  PosixFileSystem disk;
  auto real = std::make_unique<State>();
  ReadRows(disk, RealFile(), [&real](int i, std::string_view text) { real->bird.Set(1 + i, text); }, 21,
           "LoadBird");
  for (int r = 1; r <= 21; ++r) Check(real->bird[r] == d->st.bird[r]);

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
    Check(d->st.memory[r] == before.memory[r]);
  }
  return 0;
}
