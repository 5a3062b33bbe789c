#include "words/wordfiles.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/errors.h"
#include "console/signals.h"
#include "words/catalog.h"
#include "words/host.h"

namespace morv {
namespace {

// A line still not ended after this many bytes ends the reading: nothing a
// word file is made for comes near it, and a file without line ends (a device,
// a huge file) then costs a bounded time at every load.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

std::string Where(std::string_view operation, const std::string& name) {
  std::string w(operation);
  w += " (";
  w += name;
  w += ")";
  return w;
}

// Fills rows 1.. of `table` from the file, as many as the file has rows.
template <WordFileId Id, int First, int Last>
void LoadTable(Device& d, Table<First, Last>& table) {
  constexpr WordFile file = WordFileOf(Id);
  static_assert(First <= 1 && file.rows <= Last, "the table holds every row of its file");
  ReadRows(d.fs, std::string(file.name), [&table](int i, std::string_view text) { table.Set(1 + i, text); },
           file.rows, file.load);
  d.st.row_index = static_cast<std::int16_t>(file.rows);
}

}  // namespace

bool StampSettled(const FileStamp& stamp, std::int64_t read_at) {
  const std::int64_t latest = std::max(stamp.modified_ns, stamp.changed_ns);
  return read_at >= std::numeric_limits<std::int64_t>::min() + kRacyNs && latest < read_at - kRacyNs;
}

void ReadRows(FileSystem& fs, const std::string& name, const RowsOut& put, int count,
              std::string_view operation) {
  int fd = -1;
  for (;;) {
    const int err = fs.Open(name, O_RDONLY, 0, fd);
    if (err == 0) break;
    if (err == LinuxErrorNumber(EINTR)) {
      ThrowIfSignalled();  // else some other signal: try again
      continue;
    }
    throw IoError{err, Where(operation, name)};
  }
  for (int i = 0; i < count; ++i) put(i, {});

  std::array<char, 4096> buf;  // NOLINT: every read fills what it reports
  int row = 0;           // the row being filled
  Str255 line;           // what is read of it so far
  // Into its row at its end, and before the reading stops for any reason.
  auto keep = [&] {
    if (!line.empty()) put(row, line);
  };
  bool after_cr = false; // an LF now belongs to the line end just read
  bool ended = false;    // end of file, byte 26, or a line without end
  std::size_t line_bytes = 0;  // of the line being read, those past 255 included
  while (!ended && row < count) {
    std::size_t got = 0;
    const int err = fs.Read(fd, buf.data(), buf.size(), got);
    // A file without end (a device, a FIFO) must still give way to Ctrl-C.
    if (PendingSignal() != 0) {
      keep();
      fs.Close(fd);
      ThrowIfSignalled();
    }
    if (err == LinuxErrorNumber(EINTR)) continue;
    if (err != 0) {
      keep();
      fs.Close(fd);
      throw IoError{err, Where(operation, name)};
    }
    if (got == 0) break;
    for (std::size_t i = 0; i < got && row < count; ++i) {
      if (!after_cr && line.size() == Str255::kMax && line_bytes < kLongestLine) {
        // The rest of an overlong line is skipped up to its end, in one go.
        const char* from = buf.data() + i;
        std::size_t len = std::min(got - i, kLongestLine - line_bytes);
        auto upto = [&](const void* hit) { return static_cast<std::size_t>(static_cast<const char*>(hit) - from); };
        if (const void* cr = std::memchr(from, '\r', len)) len = upto(cr);
        if (const void* z = std::memchr(from, 26, len)) len = upto(z);
        line_bytes += len;
        i += len;
        if (i == got) break;
      }
      const char c = buf[i];
      if (after_cr) {
        after_cr = false;
        if (c == '\n') continue;
      }
      if (c == 26) {
        ended = true;
        break;
      }
      if (c == '\r') {
        keep();
        line.Clear();
        ++row;
        after_cr = true;
        line_bytes = 0;
        continue;
      }
      if (line_bytes == kLongestLine) {
        ended = true;
        break;
      }
      ++line_bytes;
      line.Append(c);  // past 255 bytes the rest of the line is dropped here
    }
  }
  if (row < count) keep();
  if (int err = fs.Close(fd)) throw IoError{err, Where(operation, name)};
}

void AppendRow(std::string& file, std::string_view row) {
  file += row;
  file += "\r\n";
}

std::string TemporaryNameFor(const std::string& name) {
  // The process number is unique on the machine; under Node it is the Node
  // process's, as the web runtime gives every program the same one.
  return "." + name + "-" + std::to_string(OwnProcessNumber()) + ".tmp";
}

void ReplaceFile(FileSystem& fs, const std::string& name, std::string_view content,
                 std::string_view operation) {
  const std::string tmp = TemporaryNameFor(name);
  const std::string where = Where(operation, name);
  fs.Unlink(tmp);  // a leftover of an earlier run with the same process number
  int fd = -1;
  // Made for the saver alone, then given the old file's permissions before a
  // byte is written: what the user typed is never readable by more people
  // than could read it before.
  if (int err = fs.Open(tmp, O_WRONLY | O_CREAT | O_EXCL, 0600, fd)) throw IoError{err, where};
  auto fail = [&](int err, bool open) {
    if (open) fs.Close(fd);
    fs.Unlink(tmp);
    throw IoError{err, where};
  };
  if (int err = fs.TakePermissions(name, fd)) fail(err, true);
  if (int err = fs.Write(fd, content.data(), content.size())) fail(err, true);
  if (int err = fs.Flush(fd)) fail(err, true);
  if (int err = fs.Sync(fd)) fail(err, true);
  if (int err = fs.Close(fd)) fail(err, false);
  if (int err = fs.Rename(tmp, name)) fail(err, false);
  // The rename is in the directory: synced too, or a power cut could undo it.
  if (int err = fs.SyncDirectory()) throw IoError{err, where, true};
}

void RemoveStaleTemporaries(FileSystem& fs) {
  // Best effort: a directory that cannot be listed, or a leftover that cannot
  // be removed, stops nothing.
  std::vector<std::string> names;
  if (fs.List(names) != 0) return;
  std::vector<std::string> kinds;  // what TemporaryNameFor puts before the process number
  for (const WordFile& f : kWordFiles) {
    if (!f.saved) continue;
    // Appended piece by piece: "." + std::string(...) inserts at the front,
    // which GCC's Release build flags as an overlapping copy.
    std::string& kind = kinds.emplace_back(".");
    kind += f.name;
    kind += '-';
  }
  for (const std::string& name : names) {
    const std::string_view n(name);
    for (std::string_view kind : kinds) {
      if (n.size() <= kind.size() + 4 || n.substr(0, kind.size()) != kind || n.substr(n.size() - 4) != ".tmp") {
        continue;
      }
      const std::string_view digits = n.substr(kind.size(), n.size() - kind.size() - 4);
      if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
      const long pid = std::stol(std::string(digits));
      if (pid > 0 && pid != OwnProcessNumber() && !ProcessRunning(pid)) {
        (void)fs.Unlink(name);
      }
    }
  }
}

void ClearTables(Device& d) {
  for (int i = 1; i <= 40; ++i) {
    d.st.memory.Set(i, "");
    if (i <= 20) {
      d.st.actions.Set(i, "");
      d.st.verns.Set(i, "");
    } else {
      d.st.maggot.Set(i - 20, "");
    }
    d.con.Pause(20);
  }
}

void LoadMemory(Device& d) { LoadTable<kMemoryFile>(d, d.st.memory); }
void LoadActions(Device& d) {
  // Asked for at every main cycle: the file is read only when its stamp
  // changed since the last read, and the rows kept from that read are given
  // again otherwise.
  constexpr WordFile file = WordFileOf(kActionsFile);
  static_assert(file.rows == KeptRows::kRows);
  KeptRows& kept = d.actions_kept;
  FileStamp stamp;
  const bool stamped = d.fs.Stat(std::string(file.name), stamp) == 0 && stamp.regular;
  if (stamped && kept.valid && stamp == kept.stamp && StampSettled(stamp, kept.read_at)) {
    // Copied in again unless the table has not been written since it took them.
    if (d.st.actions.writes() != kept.in_table) {
      for (int r = 0; r < KeptRows::kRows; ++r) {
        d.st.actions.Set(r + 1, kept.rows[static_cast<std::size_t>(r)]);
      }
      kept.in_table = d.st.actions.writes();
    }
    d.st.row_index = KeptRows::kRows;
    return;
  }
  kept.valid = false;
  const std::int64_t read_at = d.fs.Now();
  LoadTable<kActionsFile>(d, d.st.actions);
  if (!stamped) return;  // gone, or not a regular file: read again next time
  kept.stamp = stamp;
  kept.read_at = read_at;
  for (int r = 0; r < KeptRows::kRows; ++r) kept.rows.Set(static_cast<std::size_t>(r), d.st.actions[r + 1]);
  kept.in_table = d.st.actions.writes();
  kept.valid = true;
}
void LoadMaggot(Device& d) { LoadTable<kMaggotFile>(d, d.st.maggot); }
void LoadBird(Device& d) { LoadTable<kBirdFile>(d, d.st.bird); }
void LoadNord(Device& d) { LoadTable<kNordFile>(d, d.st.nord); }
void LoadVerns(Device& d) { LoadTable<kVernsFile>(d, d.st.verns); }

void SaveMemory(Device& d) {
  // Everything written is out first: an output that is closed or broken is
  // found before "memory" is touched.
  d.con.Show();
  const WordFile& memory = WordFileOf(kMemoryFile);
  std::string content;
  content.reserve(static_cast<std::size_t>(memory.rows) * 40);
  for (int i = 1; i <= memory.rows; ++i) {
    d.st.row_index = static_cast<std::int16_t>(i);
    std::string_view r = d.st.memory[i];
    if (r.empty()) r = "TOE NAIL";
    if (r == " ") r = "SPAM LITE IN THE CAN";
    if (r == "END") r = "banana";
    d.st.memory.Set(i, r);  // the row takes what is saved
    AppendRow(content, d.st.memory[i]);
  }
  ReplaceFile(d.fs, std::string(memory.name), content, "SaveMemory");
  std::string dump;
  AppendRow(dump, "SHITPOOPDOODOOFECESKAKA#2FERTILIZER");
  ReplaceFile(d.fs, std::string(WordFileOf(kDumpFile).name), dump, "SaveMemory");
}

void ClearAndReload(Device& d) {
  d.st.control_word.Clear();
  ClearTables(d);
  SaveMemory(d);
  LoadMemory(d);
  LoadActions(d);
  LoadMaggot(d);
  LoadVerns(d);
  LoadBird(d);
  LoadNord(d);
}

}  // namespace morv
