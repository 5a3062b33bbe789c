// morv on the page: the game with the browser's storage, the page's keys and
// screen. The web build's Node form is the native command line alone
// (main.cpp's main), a program of its own.
#include <emscripten.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/backends/web.h"
#include "main/modes.h"
#include "record/cast.h"
#include "record/recording.h"
#include "words/browserfs.h"
#include "words/catalog.h"
#include "words/files.h"

namespace morv {
namespace {

// ---- the page's side (web/page/) ----

EM_JS(int, morv_on_page, (), { return Module.morvPage ? 1 : 0; });
// The page's virtual clock ("HH:MM:SS.CC" from ?clock=), or an empty text.
EM_JS(int, morv_page_clock, (char* buf, int max), {
  const c = Module.morvPage.clock || "";
  stringToUTF8(c, buf, max);
  return c.length;
});
EM_JS(void, morv_page_message, (const char* text), { Module.morvPage.message(UTF8ToString(text)); });
EM_JS(void, morv_page_finished, (int status), { Module.morvPage.finished(status); });
// The run's record, uncompressed (the page compresses it at its edge), and
// whether it starts from the default word files; or none, and why.
EM_JS(void, morv_page_recorded, (const char* bytes, int len, int defaults, const char* why), {
  Module.morvPage.recorded(len < 0 ? null : HEAPU8.slice(bytes, bytes + len), defaults !== 0, UTF8ToString(why));
});
// The run as a terminal recording (asciicast v2, UTF-8).
EM_JS(void, morv_page_cast, (const char* bytes, int len), {
  Module.morvPage.cast(HEAPU8.slice(bytes, bytes + len));
});
// The stored bytes of a file: its size (-1 when there is none), then the bytes.
EM_JS(int, morv_store_size, (const char* name), {
  const b = Module.morvStore.get(UTF8ToString(name));
  return b === null ? -1 : b.length;
});
EM_JS(void, morv_store_read, (const char* name, char* buf), {
  HEAPU8.set(Module.morvStore.get(UTF8ToString(name)), buf);
});
EM_JS(int, morv_store_put, (const char* name, const char* bytes, int len), {
  return Module.morvStore.put(UTF8ToString(name), HEAPU8.slice(bytes, bytes + len));
});
EM_JS(void, morv_store_remove, (const char* name), { Module.morvStore.remove(UTF8ToString(name)); });
EM_JS(int, morv_store_usable, (), { return Module.morvStore.usable() ? 1 : 0; });

class PageStore final : public FileStore {
 public:
  int Put(const std::string& name, std::string_view bytes) override {
    return morv_store_put(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  }
  void Remove(const std::string& name) override { morv_store_remove(name.c_str()); }
};

// Storage that refuses everything: the game plays from memory.
class NoStore final : public FileStore {
 public:
  int Put(const std::string&, std::string_view) override { return 0; }
  void Remove(const std::string&) override {}
};

std::map<std::string, std::string> StoredFiles() {
  std::map<std::string, std::string> files;
  for (const WordFile& f : kWordFiles) {
    const std::string name(f.name);
    const int size = morv_store_size(name.c_str());
    if (size < 0) continue;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (size > 0) morv_store_read(name.c_str(), bytes.data());
    files.emplace(name, std::move(bytes));
  }
  return files;
}

int PageMain() {
  const bool usable = morv_store_usable() != 0;
  PageStore page_store;
  NoStore no_store;
  FileStore& store = usable ? static_cast<FileStore&>(page_store) : no_store;
  std::map<std::string, std::string> stored;
  if (usable) stored = StoredFiles();
  const bool none = stored.empty();
  // A stored set that lacks some word files (a storage that filled up on the
  // first visit, a file removed by hand): those get the defaults.
  std::string missing;
  if (!none) {
    for (const WordFile& f : kEditableWordFiles) {
      if (stored.count(std::string(f.name)) == 0) missing += (missing.empty() ? "" : ", ") + std::string(f.name);
    }
  }
  BrowserFileSystem fs(store, std::move(stored));
  fs.on_store_failure = [](int) {
    morv_page_message("The browser's storage is full or refused this save: the game plays on, "
                      "and what it learns from now on is not kept.");
  };
  if (!usable) {
    morv_page_message("This browser keeps no storage for the page (a private window?): the game "
                      "plays from the default word files and saves nothing.");
  }
  if (none) {
    // A first visit, or storage emptied since: what --init does.
    const TextOut quiet = [](std::string_view) {};
    if (InitWordFiles(fs, quiet, quiet) != 0) {
      morv_page_message("The default word files could not be stored.");
    } else if (usable) {
      morv_page_message("No saved words were found: the game starts from the default word files.");
    }
  } else if (!missing.empty()) {
    const TextOut quiet = [](std::string_view) {};
    if (InitWordFiles(fs, quiet, quiet) != 0) {
      morv_page_message(("The default word files for " + missing + " could not be stored.").c_str());
    } else {
      morv_page_message(("The browser's storage had no " + missing +
                         ": the game uses the default word files for them, and keeps the others.").c_str());
    }
  }

  char clock_text[32] = {};
  morv_page_clock(clock_text, sizeof clock_text);
  std::unique_ptr<Clock> clock;
  ClockKind kind = ClockKind::Real;
  if (auto ms = ParseClock(clock_text)) {
    clock = std::make_unique<VirtualClock>(*ms);
    kind = ClockKind::Virtual;
  } else {
    clock = std::make_unique<RealClock>();
  }
  // Its screen model and cells are large: kept off the stack.
  const auto backend = std::make_unique<WebBackend>();
  const TextOut to_page = [](std::string_view t) { morv_page_message(std::string(t).c_str()); };
  // Every run is recorded at the same seams as the command line's --record,
  // and drawn as a terminal recording, for the page to offer once it ends.
  Recorder rec(kind);
  rec.StartFrom(fs);
  RecordingClock rclock(*clock, rec);
  RecordingBackend rbackend(*backend, rec);
  StringSink cast_bytes;
  const auto began = std::chrono::steady_clock::now();
  CastWriter cast(cast_bytes, [began] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  });
  int status = 0;
  {
    RecordingFileSystem rfs(fs, rec);
    status = PlayGame(rbackend, rclock, rfs, to_page, {&backend->TextView(), &cast}, Remedies::Page);
    rfs.Settle();
  }
  std::string why;
  if (const std::optional<Record> record = rec.Finish(status, why)) {
    const std::string bytes = EncodeRecord(*record);
    morv_page_recorded(bytes.data(), static_cast<int>(bytes.size()), record->defaults ? 1 : 0, "");
  } else {
    morv_page_recorded(nullptr, -1, 0, why.c_str());
  }
  morv_page_cast(cast_bytes.data().data(), static_cast<int>(cast_bytes.data().size()));
  morv_page_finished(status);
  return status;
}

}  // namespace
}  // namespace morv

// The page's list of the files it keeps (web/page/storage.js asks, once it has
// loaded the program): file i's name, or null past the last one. The word
// files a player may import come first, morv_word_file_count() of them.
extern "C" EMSCRIPTEN_KEEPALIVE const char* morv_file_name(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= morv::kWordFiles.size()) return nullptr;
  return morv::kWordFiles[static_cast<std::size_t>(i)].name.data();  // a literal: NUL-ended
}
extern "C" EMSCRIPTEN_KEEPALIVE int morv_word_file_count() {
  return static_cast<int>(morv::kEditableWordFiles.size());
}

int main() {
  // Without the page around it (run by hand) there is nothing to draw on and no store.
  if (morv::morv_on_page() == 0) return 2;
  return morv::PageMain();
}
