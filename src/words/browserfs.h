// The word files of the page: one flat directory held in memory while the
// page is open, each file kept whole in the browser's storage between visits.
//
// A file reaches the storage in one step, when it is closed after writing or
// renamed into place, so a save by rename stays atomic: the storage holds the
// old "memory" or the new one, never a part. Names that begin with "." (the
// temporaries of a save) live in memory only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "words/files.h"

namespace morv {

// Where the files stay between visits (the browser's storage, or a fake in tests).
class FileStore {
 public:
  virtual ~FileStore() = default;
  // Keeps the whole file under its name, replacing the one before; 0 or an error number.
  virtual int Put(const std::string& name, std::string_view bytes) = 0;
  virtual void Remove(const std::string& name) = 0;
};

class BrowserFileSystem final : public FileSystem {
 public:
  // `files`: what the storage held at the start.
  BrowserFileSystem(FileStore& store, std::map<std::string, std::string> files)
      : store_(store), files_(std::move(files)) {}

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override;
  int Write(int fd, const char* buf, std::size_t len) override;
  int Flush(int fd) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
  int Unlink(const std::string& path) override;
  int List(std::vector<std::string>& names) override;

  // Told the error number when the storage refused a file (full, or gone).
  // From then on nothing more is stored and the game plays on from memory:
  // the storage keeps the last whole save.
  std::function<void(int)> on_store_failure;
  [[nodiscard]] bool storing() const { return storing_; }
  [[nodiscard]] const std::map<std::string, std::string>& files() const { return files_; }

 private:
  struct Handle {
    std::string name;
    bool writing = false;
    std::size_t pos = 0;
  };
  void Keep(const std::string& name);
  void Forget(const std::string& name);

  FileStore& store_;
  std::map<std::string, std::string> files_;
  std::map<int, Handle> open_;
  int next_fd_ = 3;
  bool storing_ = true;
};

}  // namespace morv
