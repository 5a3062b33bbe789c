// Line analysis and learning: every analysed line may name the character it
// speaks to, teaches a word to Maggot and the whole line to Memory, is watched
// for the control words, and counts toward Ed's babble.
#include <string.h>  // memrchr

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "reading/reading.h"
#include "words/wordfiles.h"

namespace morv {
namespace {

constexpr std::string_view kReloadWord = "/#4:TEQZK";

// Recognition reads the line without these, so "ED!" and "E.D." both name Ed.
bool SkippedByRecognition(char c) { return c == '?' || c == '!' || c == '"' || c == '.'; }

// True when the line, read without the four marks and upper-cased, begins with
// the name: the recognition buffer then equals the name at the character that
// completes it, whatever follows.
bool BeginsWithName(std::string_view line, std::string_view name) {
  std::size_t matched = 0;
  for (char c : line) {
    if (matched == name.size()) break;
    if (SkippedByRecognition(c)) continue;
    if (UpperAscii(c) != name[matched]) return false;
    ++matched;
  }
  return matched == name.size();
}

// `text`, upper-cased, equals `word` (which has no lower-case letter).
bool EqualsUpper(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != word[i]) return false;
  }
  return true;
}

// The last space of the n bytes from p, or nullptr.
const char* LastSpace(const char* p, std::size_t n) {
  return n == 0 ? nullptr : static_cast<const char*>(::memrchr(p, ' ', n));
}

}  // namespace

void AnalyseLine(Device& d) {
  State& st = d.st;
  st.word_buffer.Clear();
  st.control_word.Clear();

  // The recognition buffer collects the line without the marks and compares
  // itself with every Name of Targets after each character; the Name it
  // equals last is the Target. That is the longest Name the line begins with
  // (of equal ones, the later row): the buffer only grows, so it equals a Name
  // only at the character that completes it. Each Name is therefore compared
  // once, up to its first differing character, with the same result. Read
  // literally, this rule and the split's (below) make a whole scripted run
  // take 1.19 times as long; so both read the line once. Only the ten real
  // rows are compared: nothing past the cast is a name.
  // A Name can only match from the line's first character that counts.
  char first = '\0';
  for (const char c : st.input_line.view()) {
    if (!SkippedByRecognition(c)) {
      first = UpperAscii(c);
      break;
    }
  }
  NameIndex& index = d.names;
  if (index.writes != st.targets.writes()) {
    index = NameIndex{};
    for (int row = 1; row <= 10; ++row) {
      const std::string_view name = st.targets[row].name;
      if (!name.empty()) index.rows[static_cast<unsigned char>(name[0])] |= std::uint16_t(1U << (row - 1));
    }
    index.writes = st.targets.writes();
  }
  std::optional<std::string_view> named;
  // Rows in order, as the buffer meets them.
  for (unsigned rows = index.rows[static_cast<unsigned char>(first)]; rows != 0; rows &= rows - 1) {
    const std::string_view name = st.targets[std::countr_zero(rows) + 1].name;
    if (!BeginsWithName(st.input_line.view(), name)) continue;
    if (!named || name.size() >= named->size()) named = name;
  }
  if (named) st.target = *named;

  SplitAndLearn(d);
  EdBabble(d);
  PunctuationReplies(d);
  SlashCommands(d);
  RepeatTally(d);
}

void SplitAndLearn(Device& d) {
  State& st = d.st;
  st.word_buffer.Clear();
  st.control_word.Clear();
  if (st.input_line.empty()) st.input_line = "...";

  // Character by character, WordBuffer takes each character upper-cased and is
  // emptied after a space, which first stores it (the word with its space) in
  // Maggot row L; ControlWord is WordBuffer after every character, and
  // ControlWords looks at it each time. Of all that, only two things are seen
  // before the line's end: the reload, at the character that completes
  // "/#4:TEQZK" at the start of a word, and what the reload wipes. So the
  // line is read once for the reloads, and the rest is set at its end: the
  // same rows and words as a copy of WordBuffer and a ControlWords test after
  // every character, at a part of the cost (see the recognition, above). The
  // reload word has no space and begins with "/": a line without "/" (nearly
  // every line) has no reload, and then only its last two spaces matter.
  const std::string_view line = st.input_line.view();  // the reload leaves InputLine alone
  const auto length = static_cast<int>(line.size());
  std::size_t word = 0;                       // where the line's last word begins
  std::string_view learned;                   // the last space-ended word since the last reload
  bool reloaded_at_end = false;
  if (line.find(kReloadWord[0]) == std::string_view::npos) {
    if (const char* last = LastSpace(line.data(), line.size())) {
      const char* before = LastSpace(line.data(), static_cast<std::size_t>(last - line.data()));
      const char* from = before == nullptr ? line.data() : before + 1;
      learned = std::string_view(from, static_cast<std::size_t>(last + 1 - from));
      word = static_cast<std::size_t>(last + 1 - line.data());
    }
  } else {
    for (;;) {
      if (EqualsUpper(line.substr(word, kReloadWord.size()), kReloadWord)) {
        ClearAndReload(d);  // reloads Maggot: the words stored before are gone
        learned = {};
        reloaded_at_end = word + kReloadWord.size() == line.size();
      }
      const std::size_t space = line.find(' ', word);
      if (space == std::string_view::npos) break;
      learned = line.substr(word, space + 1 - word);
      word = space + 1;
    }
  }
  // Rows past the end of Maggot (20) or Memory (40) take no store.
  if (!learned.empty()) {
    st.maggot.SetUpper(length, learned);
  }
  st.word_buffer.AssignUpper(line.substr(word));
  // ControlWord holds the last character's WordBuffer, before a space emptied
  // it, unless the reload emptied it at that very character.
  if (reloaded_at_end) {
    st.control_word.Clear();
  } else if (line.back() == ' ') {
    st.control_word.AssignUpper(learned);
  } else {
    // Taken from the line as WordBuffer was, not copied from WordBuffer: a
    // copy reads back in wide pieces what was only just written in narrow ones.
    st.control_word.AssignUpper(line.substr(word));
  }
  st.run_state = (st.control_word == "END") ? std::uint8_t{0} : std::uint8_t{5};
  st.memory.Set(length, st.input_line);
  st.char_index = static_cast<std::int16_t>(length);
}

void ControlWords(Device& d) {
  State& st = d.st;
  if (st.control_word == "/#4:TEQZK") ClearAndReload(d);  // empties ControlWord first of all
  // Any later character sets the run going again, so "END" ends it only as the last word.
  st.run_state = (st.control_word == "END") ? std::uint8_t{0} : std::uint8_t{5};
}

void EdBabble(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  if (st.repeat_count > 20) {
    int last_vern_row = 1;
    for (int line = 0; line < 2; ++line) {
      // Each line reseeds: within one hundredth of a second both lines come out alike.
      con.Reseed();
      int pairs = con.Random(10);
      if (pairs == 0) pairs = 2;
      con.Write("Ed: ");
      con.Write("YOU ");
      for (int pair = 1; pair <= pairs; ++pair) {
        st.scratch_index = static_cast<std::int16_t>(pair);
        int bird_row = con.Random(10);
        int vern_row = con.Random(21);
        if (bird_row == 0) bird_row = 1;
        if (vern_row == 0) vern_row = 1;
        con.Write(st.verns[vern_row]);
        con.Write(" ");
        con.Write(st.bird[bird_row]);
        con.Write("...");
        last_vern_row = vern_row;
      }
      con.WriteLine();
    }
    st.repeat_count = 0;
    // Ed takes a remembered line as a new word to repeat.
    st.bird.Set(last_vern_row, st.memory[last_vern_row]);
  }
  FillNouns(st);
}

void RepeatTally(Device& d) {
  State& st = d.st;
  // Memory rows 1..21 all take ControlWord: kept once for them all, and
  // copied into a row only when the row is written (or the file saved).
  RowSieve& sieve = d.bird_sieve;
  static_assert(RowSieve::kRows == 21 && decltype(st.bird)::kFirst == 1 && decltype(st.bird)::kLast == 21);
  if (sieve.writes != st.bird.writes()) {
    sieve = RowSieve{};
    for (int row = 1; row <= 21; ++row) sieve.Add(static_cast<std::size_t>(row - 1), st.bird[row]);
    sieve.writes = st.bird.writes();
  }
  st.repeat_count = Add16(st.repeat_count, sieve.Count(st.control_word, st.bird, 1));
  st.memory.Fill(1, 21, st.control_word);
  st.row_index = 21;  // the loop's counter, left at its last row
}

}  // namespace morv
