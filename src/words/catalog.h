// The files of a word-file directory, listed once. The loaders, the save, the
// guards that keep a transcript off them, --init, the page's storage and the
// tools around the game all take the names and sizes from here.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace morv {

struct WordFile {
  std::string_view name;  // as it stands in the directory (and in the page's storage)
  int rows;               // the rows a load fills, or a save writes
  std::string_view load;  // the load as an error report names it; empty: the game never reads it
  bool saved;             // the game writes it, whole and by rename (a save)
  bool word_file;         // one of the six that --init writes and a player may edit
};

// Positions in kWordFiles.
enum WordFileId : std::size_t {
  kMemoryFile,
  kActionsFile,
  kMaggotFile,
  kBirdFile,
  kNordFile,
  kVernsFile,
  kDumpFile,
  kWordFileCount
};

// Every name is a literal, so name.data() is also a NUL-ended C string.
inline constexpr std::array<WordFile, kWordFileCount> kWordFiles = {{
    {"memory", 40, "LoadMemory", true, true},
    {"actions", 20, "LoadActions", false, true},
    {"maggot", 20, "LoadMaggot", false, true},
    {"bird", 21, "LoadBird", false, true},
    {"nord", 20, "LoadNord", false, true},
    {"verns", 20, "LoadVerns", false, true},
    {"fecalmatter.dmp", 1, "", true, false},  // the dump: one fixed row after every save
}};

constexpr const WordFile& WordFileOf(WordFileId id) { return kWordFiles[id]; }

// The six word files (the dump left out), in the order --init writes them.
inline constexpr std::span<const WordFile> kEditableWordFiles{kWordFiles.data(), kDumpFile};

static_assert([] {
  for (std::size_t i = 0; i < kWordFiles.size(); ++i) {
    if (kWordFiles[i].word_file != (i < kDumpFile)) return false;
  }
  return true;
}(), "the six word files come first, the dump last");

}  // namespace morv
