/*
 * Makes temporary directories on the real disk, and reads and writes whole files as raw bytes.
 * WordDir can write its files at once, since the base constructor has already made the directory.
 */
#include "support/disk.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "support/harness.h"
#include "words/defaults.h"

namespace morv::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& stem) {
  std::string tmpl = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X's in tmpl's own buffer, so path_ can take it only
  // afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(path_, ec)) {
    // This runs before the iterator steps on, so a locked subdirectory is opened up before it is
    // entered.
    fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

WordDir::WordDir() : ScratchDir("morv-words") {
  for (const DefaultWordFile& f : DefaultWordFiles()) {
    WriteFile(path() / std::string(f.name), CrLf(f));
  }
}

}  // namespace morv::test
