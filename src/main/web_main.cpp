// morv on the page: the game with the browser's storage, the page's keys and
// screen. The web build's Node form is the native command line alone
// (main.cpp's main), a program of its own.
#include <emscripten.h>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "console/backends/web.h"
#include "main/modes.h"
#include "main/records.h"
#include "record/cast.h"
#include "record/compress.h"
#include "record/playback.h"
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
  // for the page to offer once it ends, and so is its terminal recording:
  // only each moment's time while it plays, the frames drawn from the record
  // once it has ended.
  Recorder rec(kind);
  rec.StartFrom(fs);
  RecordingClock rclock(*clock, rec);
  RecordingBackend rbackend(*backend, rec);
  const auto began = std::chrono::steady_clock::now();
  CastTimes cast_times([began] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  });
  int status = 0;
  {
    RecordingFileSystem rfs(fs, rec);
    status = PlayGame(rbackend, rclock, rfs, to_page, {&backend->TextView(), &cast_times}, Remedies::Page);
    rfs.Settle();
  }
  std::string why;
  if (const std::optional<Record> record = rec.Finish(status, why)) {
    const std::string bytes = EncodeRecord(*record);
    morv_page_recorded(bytes.data(), static_cast<int>(bytes.size()), record->defaults ? 1 : 0, "");
    StringSink cast_bytes;
    if (CastOfRecord(*record, cast_times, Remedies::Page, cast_bytes)) {
      morv_page_cast(cast_bytes.data().data(), static_cast<int>(cast_bytes.data().size()));
    }
  } else {
    morv_page_recorded(nullptr, -1, 0, why.c_str());
  }
  morv_page_finished(status);
  return status;
}

// ---- a record replayed on the page (web/page/replay.js) ----

EM_JS(int, morv_page_replaying, (), { return Module.morvPage.replay ? 1 : 0; });
// The record as the page was handed it: a file's bytes, or a link's text.
EM_JS(int, morv_replay_size, (), { return Module.morvPage.replay.length; });
EM_JS(void, morv_replay_read, (char* buf), { HEAPU8.set(Module.morvPage.replay, buf); });
// Unpacks with the browser's own DecompressionStream, at most `limit` bytes:
// their count, or -1 and the reason in Module.morvInflated.
EM_ASYNC_JS(int, morv_page_inflate, (const char* bytes, int len, int limit), {
  const r = await Module.morvPage.inflate(HEAPU8.slice(bytes, bytes + len), limit);
  Module.morvInflated = r;
  return typeof r === "string" ? -1 : r.length;
});
EM_JS(void, morv_page_inflated, (char* out, int max), {
  const r = Module.morvInflated;
  Module.morvInflated = null;
  if (typeof r === "string") stringToUTF8(r, out, max);
  else HEAPU8.set(r, out);
});
// Holds the replay until its own time (ms of the recorded game) reaches `at`:
// the page runs that time at the chosen speed, stops it while paused.
EM_ASYNC_JS(void, morv_page_replay_until, (double at), { await Module.morvPage.replayUntil(at); });
EM_JS(void, morv_page_replay_about, (int real_clock, int defaults), {
  Module.morvPage.about(real_clock !== 0, defaults !== 0);
});
EM_JS(void, morv_page_refused, (const char* text), { Module.morvPage.refused(UTF8ToString(text)); });
EM_JS(void, morv_page_verdict, (const char* text, const char* why), {
  Module.morvPage.verdict(UTF8ToString(text), UTF8ToString(why));
});
EM_JS(void, morv_page_replayed_file, (const char* name, const char* bytes, int len), {
  Module.morvPage.replayedFile(UTF8ToString(name), HEAPU8.slice(bytes, bytes + len));
});

// The page's console for a replay: the web console's screen and text view,
// no keys of the player's (the record gives them all), and every wait kept to
// the replay's own time, which the page runs at the chosen speed and holds
// while paused: a wait lasts until that time reaches the game's time at the
// recorded pace (whatever the system's clock says of how late the replay is).
class ReplayConsole final : public Backend {
 public:
  ReplayConsole(WebBackend& web, const Playback& playback) : web_(web), playback_(playback) {}
  OutputSink* Output() override { return web_.Output(); }
  void Show() override { web_.Show(); }
  Key NextKey() override { throw EndOfInput{}; }
  void Start() override { web_.Start(); }
  void Stop() override { web_.Stop(); }
  void WaitUntil(SteadyTime deadline) override {
    if (deadline == SteadyTime::min()) return;  // a look at what was typed: nothing is, here
    morv_page_replay_until(playback_.game_seconds() * 1000.0);
  }

 private:
  WebBackend& web_;
  const Playback& playback_;
};

// The record the page was handed, unpacked and checked as the command line's --replay does.
std::variant<Record, RecordRefusal> PageRecord() {
  const int size = morv_replay_size();
  // Its text form is a third longer than the bytes, and a record unpacks to at most kRecordLimit.
  if (static_cast<std::size_t>(size) > kRecordLimit / 2 * 3) return RecordRefusal{"the record is larger than any record can be"};
  std::string given(static_cast<std::size_t>(size), '\0');
  if (size > 0) morv_replay_read(given.data());
  std::string why;
  const auto packed = RecordBytesOf(given, why);
  if (!packed) return RecordRefusal{"this is not a record morv can replay: " + why};
  const int n = morv_page_inflate(packed->data(), static_cast<int>(packed->size()), static_cast<int>(kRecordLimit));
  if (n < 0) {
    std::array<char, 256> text{};
    morv_page_inflated(text.data(), static_cast<int>(text.size()));
    return RecordRefusal{std::string("this is not a record morv can replay: ") + text.data()};
  }
  std::string raw(static_cast<std::size_t>(n), '\0');
  morv_page_inflated(raw.data(), n);
  return DecodeRecord(raw, GameVersion());
}

// Plays the record on the page, its word files in memory (its saves go
// nowhere, the player's stored files are never asked for), then gives the
// verdict as the command line says it, and the files the game left.
int ReplayMain() {
  auto given = PageRecord();
  if (auto* refused = std::get_if<RecordRefusal>(&given)) {
    morv_page_refused(refused->message.c_str());
    morv_page_finished(kRecordRefused);
    return kRecordRefused;
  }
  const Record& record = std::get<Record>(given);
  morv_page_replay_about(record.clock == ClockKind::Real ? 1 : 0, record.defaults ? 1 : 0);
  const auto web = std::make_unique<WebBackend>();
  Playback playback(record, ReplayPace{1});
  ReplayConsole console(*web, playback);
  ReplayClock clock(playback);
  ReplayBackend backend(console, playback);
  ReplayFileSystem fs(playback);
  const TextOut to_page = [](std::string_view t) { morv_page_message(std::string(t).c_str()); };
  int status = PlayGame(backend, clock, fs, to_page, {&web->TextView()}, Remedies::Page);
  const bool matched = playback.Finish(status, fs.files());
  for (const auto& [name, bytes] : fs.files()) {
    morv_page_replayed_file(name.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  }
  if (matched) {
    morv_page_verdict("the replay matched", "");
  } else {
    morv_page_verdict(("the replay diverged at reading " + std::to_string(playback.diverged_at())).c_str(),
                      playback.why().c_str());
    status = kReplayDiverged;
  }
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
  return morv::morv_page_replaying() != 0 ? morv::ReplayMain() : morv::PageMain();
}
