/*
 * Passes files made and removed in memory on to the store until a Put fails, after which both
 * hooks return at once.
 */
#include "words/browserfs.h"

namespace morv {
namespace {

bool InMemoryOnly(const std::string& name) { return name.empty() || name[0] == '.'; }

}  // namespace

void BrowserFileSystem::Made(const std::string& name) {
  if (!storing_ || InMemoryOnly(name)) return;
  auto it = files.find(name);
  if (it == files.end()) return;
  if (const int err = store_.Put(name, it->second); err != 0) {
    // Cleared before the callback, which thus already sees storing() false.
    storing_ = false;
    if (on_store_failure) on_store_failure(err);
  }
}

void BrowserFileSystem::Gone(const std::string& name) {
  if (!storing_ || InMemoryOnly(name)) return;
  store_.Remove(name);
}

}  // namespace morv
