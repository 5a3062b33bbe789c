// One flat directory held in memory: the page's word files while it is open
// (BrowserFileSystem keeps them in the browser's storage as well), and the
// directory the tests, the benchmarks and the fuzzers play in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "words/files.h"

namespace morv {

class MemoryDirectory : public FileSystem {
 public:
  MemoryDirectory() = default;
  explicit MemoryDirectory(std::map<std::string, std::string> initial) : files(std::move(initial)) {}

  // Every file by name, its bytes whole.
  std::map<std::string, std::string> files;

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override;
  int Write(int fd, const char* buf, std::size_t len) override;
  int Flush(int fd) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
  int Unlink(const std::string& path) override;
  int List(std::vector<std::string>& names) override;
  // `files` may be changed directly (the tests do), so a stamp is made from
  // the bytes themselves: its times are a fingerprint of them, and the clock
  // is always long past every such time. No change hides behind an equal
  // stamp, and none looks too recent to be trusted.
  int Stat(const std::string& path, FileStamp& stamp) override;
  std::int64_t Now() override { return kLongAfterEveryStamp; }

  [[nodiscard]] std::size_t open_count() const { return open_.size(); }

 protected:
  // A file has just become whole under `name`: closed after writing, or renamed into place.
  virtual void Made(const std::string& /*name*/) {}
  // `name` has just gone: removed, or renamed away.
  virtual void Gone(const std::string& /*name*/) {}
  // A descriptor for `name` with no check made; reads of it see files[name].
  int OpenUnchecked(const std::string& name, bool writing);
  // The name an open descriptor was opened with, or nullptr.
  [[nodiscard]] const std::string* NameOf(int fd) const;

 private:
  static constexpr std::int64_t kLongAfterEveryStamp = std::int64_t{1} << 62;
  struct Handle {
    std::string name;
    bool writing = false;
    std::size_t pos = 0;
  };
  std::map<int, Handle> open_;
  int next_fd_ = 3;
};

}  // namespace morv
