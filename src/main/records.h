// --record and --replay: a game played with its record taken, and a record
// played back, on the console chosen as for any game.
#pragma once

#include <initializer_list>
#include <string>
#include <variant>

#include "console/bytesink.h"
#include "console/output.h"

#include "console/backend.h"
#include "console/clock.h"
#include "main/modes.h"
#include "record/cast.h"
#include "record/playback.h"
#include "record/record.h"
#include "words/files.h"

namespace morv {

// The exit status of a replay whose game went otherwise than the record's.
inline constexpr int kReplayDiverged = 200;
// The exit status of a record that is refused (unreadable, malformed, of
// another format or version): nothing is played.
inline constexpr int kRecordRefused = 201;

// The record in a file: binary, or its text form (a link). A file larger than
// any record could be is not read.
std::variant<Record, RecordRefusal> LoadRecord(const std::string& path);
// The same from bytes already read.
std::variant<Record, RecordRefusal> RecordFromBytes(std::string_view file);

// Plays a game whose record is written to `record_fd` once it ends (`name`
// names the file in messages); `outputs` hear the output too (the transcript,
// the terminal recording; a null one is none). The status is the game's; a record that could not be written
// is said on `errors`.
int PlayRecorded(Backend& backend, Clock& clock, ClockKind kind, FileSystem& fs, int record_fd,
                 const std::string& name, const TextOut& errors,
                 std::initializer_list<OutputSink*> outputs);

// Plays the record back on `console`, at `pace`, and as a terminal recording
// into `cast` unless it is null (timed at the recorded pace); then says on
// `errors` whether it matched. The game's status when it did, else kReplayDiverged.
int PlayReplay(Backend& console, const Record& record, ReplayPace pace, const TextOut& errors, ByteSink* cast);

// The terminal recording of a game that was played with `times` taking the
// times of its moments (CastTimes), made from its record: the bytes a
// CastWriter among the game's outputs would have written, each frame timed by
// its moment. False when the record does not play back as its game went or the
// times do not fit it; `out` then holds no whole recording.
bool CastOfRecord(const Record& record, const CastTimes& times, Remedies remedies, ByteSink& out);

}  // namespace morv
