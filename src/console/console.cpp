/*
 * Hands each piece of output to the sinks in order, the backend's own last, and builds input lines
 * from the backend's keys. Show and Pass tell the sinks first and then have the backend show its
 * state, which happens before each wait for a key or for time. ReadRawLine edits one line kept in
 * the console and reports each change as bytes erased and added. The finished line goes through
 * AcceptLine to the clock, the sinks and the history, and ReadLine and ReadNumber take their input
 * from it.
 */
#include "console/console.h"

#include <stdexcept>
#include <string>

#include "console/errors.h"
#include "console/signals.h"

namespace morv {

Console::Console(Backend& backend, Clock& clock, std::initializer_list<OutputSink*> outputs)
    : backend_(backend), clock_(clock), recalls_(backend.RecallsLines()) {
  for (OutputSink* sink : outputs) {
    if (sink != nullptr) outputs_.push_back(sink);
  }
  // Null sinks are not counted. This is also the index at which AddOutput inserts.
  given_ = outputs_.size();
  if (OutputSink* own = backend_.Output()) outputs_.push_back(own);
}

void Console::AddOutput(OutputSink& sink) {
  // Inserting here keeps the backend's own sink last: with two given sinks and one own, the new
  // one takes index 2 and the own moves to 3. Only the address is kept, so the sink must outlive
  // its use by the console.
  outputs_.insert(outputs_.begin() + static_cast<std::ptrdiff_t>(given_), &sink);
  ++given_;
}

void Console::Write(std::string_view text) {
  // Comes before any sink is told, so if it throws, no sink has received part of this text.
  ThrowIfSignalled();
  // Nearly always there is one sink, the backend's own: handed on at once.
  if (outputs_.size() == 1) {
    outputs_.front()->Text(text);
    return;
  }
  TellText(text);
}

void Console::TellText(std::string_view text) {
  Tell([text](OutputSink& s) { s.Text(text); });
}

void Console::WriteLine(std::string_view text) {
  ThrowIfSignalled();
  if (outputs_.size() == 1) {
    OutputSink& only = *outputs_.front();
    only.Text(text);
    only.LineEnd();
    return;
  }
  TellText(text);
  Tell([](OutputSink& s) { s.LineEnd(); });
}

void Console::SetTextColor(int colour) {
  Tell([colour](OutputSink& s) { s.TextColourSet(colour); });
}

void Console::SetTextBackground(int colour) {
  Tell([colour](OutputSink& s) { s.TextBackgroundSet(colour); });
}

void Console::GotoXY(int col, int row) {
  Tell([col, row](OutputSink& s) { s.CursorMoved(col, row); });
}

void Console::Show() {
  Tell([](OutputSink& s) { s.Show(); });
  backend_.Show();
}

void Console::Pass() {
  Tell([](OutputSink& s) { s.Pass(); });
  backend_.Show();
}

void Console::Stop() {
  Tell([](OutputSink& s) { s.Finish(); });
  backend_.Stop();
}

void Console::Edited(const std::string& line, std::size_t erased, std::size_t added) {
  const LineEdit edit{line, erased, added};
  Tell([&edit](OutputSink& s) { s.LineEdited(edit); });
}

void Console::WriteNumber(std::int16_t n) { Write(std::to_string(n)); }

// The lines lie end to end in text_, oldest first, while their lengths sit in a ring that starts
// at first_. Both must change together, or every later line would be cut in the wrong place.
void LineHistory::Add(std::string_view line) {
  // A length is stored in one byte, hence at most 255.
  line = line.substr(0, std::min<std::size_t>(line.size(), 255));
  if (line.empty() || (size_ > 0 && at(size_ - 1) == line)) return;
  if (size_ == kLines) {
    // The oldest length must be read before first_ moves past it.
    text_.erase(0, lengths_[first_]);
    first_ = (first_ + 1) % kLines;
    --size_;
  }
  text_ += line;
  lengths_[(first_ + size_) % kLines] = static_cast<std::uint8_t>(line.size());
  ++size_;
}

// Adds up the lengths before entry i: with lengths 3, 5 and 2, entry 2 starts at 8. The view
// points into text_, so it does not outlive the next Add that changes the history.
std::string_view LineHistory::at(std::size_t i) const {
  if (i >= size_) throw std::out_of_range("LineHistory::at");
  std::size_t from = 0;
  for (std::size_t k = 0; k < i; ++k) from += lengths_[(first_ + k) % kLines];
  return std::string_view(text_).substr(from, lengths_[(first_ + i) % kLines]);
}

void Console::ReplaceLine(std::string& line, std::string_view text) {
  const std::size_t erased = line.size();
  text = text.substr(0, kLineLimit);
  line.assign(text);
  // Reported as a full replacement even where the texts share a start: "abc" to "abd" is 3 erased
  // and 3 added. Empty to empty is not reported.
  if (erased > 0 || !text.empty()) Edited(line, erased, text.size());
}

// Returns the reference it was given. For ReadRawLine that is line_, so the text holds only until
// the next read clears it.
const std::string& Console::AcceptLine(const std::string& line) {
  clock_.LineTaken();
  Tell([&line](OutputSink& s) { s.LineAccepted(line); });
  if (recalls_) history_.Add(line);
  return line;
}

const std::string& Console::ReadRawLine() {
  std::string& line = line_;  // its storage is kept from line to line
  line.clear();
  // Where Up and Down have walked to in the history (its size: the line being
  // typed), and that line, kept while an earlier one is shown.
  std::size_t recalled = history_.size();
  std::string draft;
  for (;;) {
    if (backend_.KeyReady()) {
      Pass();
    } else {
      Show();
    }
    // Printable keys typed ahead come as a run where the backend can: the
    // same as taking them one by one, up to the line's limit.
    if (line.size() < kLineLimit) {
      const std::string_view run = backend_.TakePrintableRun(kLineLimit - line.size());
      if (!run.empty()) {
        line.append(run);
        Edited(line, 0, run.size());
        // The line end right behind the run is taken at once where only the
        // backend's own output listens: nothing is written between the two.
        if (outputs_.size() == 1 && backend_.TakeEnter()) return AcceptLine(line);
        continue;
      }
    }
    const Key key = backend_.NextKey();
    switch (key.kind) {
      case Key::Kind::Char:
        if (line.size() < kLineLimit) {
          line.push_back(static_cast<char>(key.ch));
          Edited(line, 0, 1);
        }
        break;
      case Key::Kind::Erase:
        if (!line.empty()) {
          line.pop_back();
          Edited(line, 1, 0);
        }
        break;
      case Key::Kind::Clear:
        ReplaceLine(line, {});
        break;
      case Key::Kind::Up:
        if (recalled > 0) {
          // The draft is saved only on leaving the typed line. Edits to a recalled line are lost
          // when the walk moves on, as ReplaceLine overwrites them.
          if (recalled == history_.size()) draft = line;
          --recalled;
          ReplaceLine(line, history_.at(recalled));
        }
        break;
      case Key::Kind::Down:
        if (recalled < history_.size()) {
          ++recalled;
          // With three lines stored, Up twice goes from 3 to 1; Down twice returns to 3, which
          // brings the draft back.
          ReplaceLine(line, recalled == history_.size() ? std::string_view(draft) : history_.at(recalled));
        }
        break;
      case Key::Kind::Interrupt:
        // The line is abandoned: AcceptLine is not reached, so neither the clock nor the history
        // takes it.
        throw Interrupted{};
      case Key::Kind::Suspend:  // the terminal backend's own business: nothing for the line
        break;
      case Key::Kind::Enter:
        return AcceptLine(line);
    }
  }
}

void Console::ReadLine(Str255& dest) { dest = ReadRawLine(); }

std::optional<std::int16_t> Console::ReadNumber() {
  for (;;) {
    const std::string& line = ReadRawLine();
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;  // no word on this line: wait for the next
    const std::size_t end = line.find(' ', start);
    std::string_view word(line);
    word = word.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Only the first word counts, and of it 32 characters: "  12 abc" gives 12. A word that is no
    // number ends the read with nullopt instead of asking again.
    return ParseNumberWord(word.substr(0, 32));
  }
}

// The sign comes before the '$': "-$10" is -16, while "$-10" is refused because '-' is no digit.
std::optional<std::int16_t> ParseNumberWord(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
    negative = word[0] == '-';
    word.remove_prefix(1);
  }
  std::uint32_t base = 10;
  if (!word.empty() && word[0] == '$') {
    base = 16;
    word.remove_prefix(1);
  }
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : word) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Tested after each digit, so value is below 2^31 before the next multiplication and cannot
    // overflow 64 bits, however long the word.
    if (value > 2147483647U) return std::nullopt;
  }
  const std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  const std::uint32_t bits = negative ? (0U - magnitude) : magnitude;
  // Keeps the low 16 bits, so larger numbers wrap: 40000 becomes -25536, 65536 becomes 0 and
  // "$FFFF" becomes -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFU));
}

void Console::Pause(unsigned ms) {
  // Only a pause that takes real time has someone waiting through it.
  if (ms != 0 && clock_.Sleeps()) {
    Show();
  } else {
    Pass();
  }
  // Called for 0 ms too, since the clock still gives the backend its turn.
  clock_.Pause(ms, backend_);
}

void Console::ClearScreen() {
  Tell([](OutputSink& s) { s.Cleared(); });
}

// Each clear follows its colour changes, so sinks are told of the new colours first. The colours
// in force before the call are not restored: it ends with 2 on 0.
void Console::AcidFlash(unsigned before, unsigned flash) {
  Pause(before);
  SetTextColor(1);
  SetTextBackground(15);
  ClearScreen();
  Pause(flash);
  SetTextBackground(0);
  SetTextColor(2);
  ClearScreen();
}

void Console::WaitNextHundredth(std::uint32_t reading) {
  if (clock_.Sleeps()) {
    Show();
  } else {
    Pass();
  }
  clock_.WaitNextHundredth(reading, backend_);
}

void Console::WriteInterruptMark() {
  // Told to the sinks directly, without the signal check in Write that could throw before the mark
  // is out.
  Tell([](OutputSink& s) { s.InterruptMark(); });
  Show();
}

}  // namespace morv
