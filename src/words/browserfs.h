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

#include "words/memdir.h"

namespace morv {

// Where the files stay between visits (the browser's storage, or a fake in tests).
class FileStore {
 public:
  virtual ~FileStore() = default;
  // Keeps the whole file under its name, replacing the one before; 0 or an error number.
  virtual int Put(const std::string& name, std::string_view bytes) = 0;
  virtual void Remove(const std::string& name) = 0;
};

class BrowserFileSystem final : public MemoryDirectory {
 public:
  // `initial`: what the storage held at the start.
  BrowserFileSystem(FileStore& store, std::map<std::string, std::string> initial)
      : MemoryDirectory(std::move(initial)), store_(store) {}

  // Told the error number when the storage refused a file (full, or gone).
  // From then on nothing more is stored and the game plays on from memory:
  // the storage keeps the last whole save.
  std::function<void(int)> on_store_failure;
  [[nodiscard]] bool storing() const { return storing_; }

 private:
  void Made(const std::string& name) override;
  void Gone(const std::string& name) override;

  FileStore& store_;
  bool storing_ = true;
};

}  // namespace morv
