/*
 * Wires a game to scripted input, a captured output string, a virtual clock and an in-memory
 * directory, and fills states and word files with known rows. Output and ClearOutput both call the
 * console's Show before they touch the sink, so text passed on at that moment is included by the
 * one and dropped by the other.
 */
#include "support/harness.h"

#include <cerrno>

#include "support/whole_run.h"

namespace morv::test {

// Members are built in the order the class declares them, whatever the order here: screen_ exists
// before console_ takes its address, and device_ comes last, after the console and directory it is
// given, so it is also destroyed first.
Rig::Rig(std::string input, std::uint32_t clock_ms)
    : source_(std::move(input)),
      backend_(source_, sink_),
      clock_(clock_ms),
      console_(backend_, clock_, {&screen_}),
      device_(std::make_unique<Device>(console_, fs_)) {}

std::string Rig::Output() {
  console_.Show();
  return sink_.data();
}

void Rig::ClearOutput() {
  console_.Show();
  sink_.clear();
}

std::string CrLf(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += r + "\r\n";
  return out;
}

std::string CrLf(const DefaultWordFile& file) {
  return CrLf(std::vector<std::string>(file.rows.begin(), file.rows.end()));
}

void Rig::SetFile(const std::string& name, const std::vector<std::string>& rows) {
  fs_.files[name] = CrLf(rows);
}

const std::array<BadWordFile, 3> kBadWordFiles = {{
    {"is missing", [](MemFileSystem& fs, const std::string& n) { fs.files.erase(n); }, ENOENT},
    {"is a directory",
     [](MemFileSystem& fs, const std::string& n) {
       // The file goes first, so that the name stands only among the directories.
       fs.files.erase(n);
       fs.directories.insert(n);
     },
     EISDIR},
    {"may not be read", [](MemFileSystem& fs, const std::string& n) { fs.unreadable.insert(n); }, EACCES},
}};

void Rig::SetDefaultFiles() { PutDefaultFiles(fs_); }

std::vector<std::string> Numbered(const std::string& stem, int n) {
  std::vector<std::string> rows;
  for (int i = 1; i <= n; ++i) rows.push_back(stem + std::to_string(i));
  return rows;
}

void Prepare(State& st) {
  FillTargets(st);
  FillNouns(st);
  FillEdWords(st);
  for (int r = 0; r <= 40; ++r) st.memory.Set(r, "M" + std::to_string(r));
  for (int r = 1; r <= 21; ++r) st.bird.Set(r, "B" + std::to_string(r));
  for (int r = 1; r <= 20; ++r) {
    st.verns.Set(r, "V" + std::to_string(r));
    st.maggot.Set(r, "G" + std::to_string(r));
    st.nord.Set(r, "N" + std::to_string(r));
  }
  SetActions(st);
  st.target = "NOBODY";
  st.run_state = 5;
  st.scratch_index = 77;
}

void SetActions(State& st, const std::map<int, std::string>& changes) {
  int row = 1;
  for (std::string_view w : kCommandWords) st.actions.Set(row++, std::string(w));
  // Applied after the usual words, so a change wins: {3, "poke"} replaces "slap" and leaves the
  // other rows alone.
  for (const auto& [r, word] : changes) st.actions.Set(r, word);
}

std::string ListOutput() {
  std::string out;
  for (std::string_view w : kCommandWords) out.append(w).append("\n");
  return out;
}

}  // namespace morv::test
