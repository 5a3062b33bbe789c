// The six word files: reading them into their tables, writing "memory" back,
// and the clear-and-reload sequence. Files are CR LF text of single bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "words/files.h"
#include "words/state.h"

namespace morv {

void ClearTables(Device& d);
void LoadMemory(Device& d);
void LoadActions(Device& d);
void LoadMaggot(Device& d);
void LoadBird(Device& d);
void LoadNord(Device& d);
void LoadVerns(Device& d);
void SaveMemory(Device& d);
void ClearAndReload(Device& d);

// Where ReadRows puts row i (0-based) of what it reads.
using RowsOut = std::function<void(int, std::string_view)>;

// Reads the named file into rows 0..count-1 by the reading rules: a line ends
// at CR (an LF right after it belongs to it), byte 26 ends the text, a row
// keeps 255 bytes of its line, missing lines give empty rows; a line longer
// than 1 MiB (1,048,576 bytes) ends the reading there, as the end of the file
// would. Reading stops once every row is filled. Once the file is open every
// row is put, empty first; what was read of a line stands when an error or a
// signal stops the reading. Throws IoError naming `operation` and the file.
void ReadRows(FileSystem& fs, const std::string& name, const RowsOut& put, int count,
              std::string_view operation);

// A file system may keep times as coarse as two seconds: a file changed that
// close to a read may change again under the same stamp.
inline constexpr std::int64_t kRacyNs = 2'000'000'000;

// True when a change after a read at `read_at` (FileSystem::Now) must show in
// the file's stamp: its latest time lies more than kRacyNs before the read.
bool StampSettled(const FileStamp& stamp, std::int64_t read_at);

// Writes the file whole or not at all: into a new file beside it, synced, then
// renamed over it. On failure the old file is untouched and the new one removed.
// The new file has the old one's permissions (owner and group where the
// process may); a file that did not exist gets 0666 less the umask.
void ReplaceFile(FileSystem& fs, const std::string& name, std::string_view content,
                 std::string_view operation);

// Appends one row of a word file: its text, then the CR LF that ends every row.
void AppendRow(std::string& file, std::string_view row);

// The name under which ReplaceFile writes before the rename.
std::string TemporaryNameFor(const std::string& name);

// Removes the temporaries that a save of an earlier run left behind when it
// was killed (their process is gone).
void RemoveStaleTemporaries(FileSystem& fs);

}  // namespace morv
