// Files on the real disk for the tests that need them, always inside a
// directory of the test's own that goes away with it.
#pragma once

#include <filesystem>
#include <string>

namespace morv::test {

// A fresh directory under the system's temporary one, removed at the end
// (after giving back any permission a test took away from what is inside).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& stem = "morv-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& p);
// Creates or replaces the file with exactly these bytes.
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// A directory with the default word files, as `morv --init` writes them.
class WordDir : public ScratchDir {
 public:
  WordDir();
};

}  // namespace morv::test
