// Line analysis and learning: every analysed line may name the character it
// speaks to, teaches a word to Maggot and the whole line to Memory, is watched
// for the control words, and counts toward Ed's babble.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "reading/reading.h"
#include "words/wordfiles.h"

namespace morv {
namespace {

// Recognition reads the line without these, so "ED!" and "E.D." both name Ed.
bool SkippedByRecognition(char c) { return c == '?' || c == '!' || c == '"' || c == '.'; }

// Only the ten real Targets rows are compared; nothing past the cast is a name.
void RecogniseName(State& s) {
  for (int row = 1; row <= 10; ++row) {
    const Str255& name = s.targets[row].name;
    if (s.word_buffer == name.view()) s.target = name;
  }
}

}  // namespace

void AnalyseLine(Device& d) {
  State& s = d.st;
  s.word_buffer.Clear();
  s.control_word.Clear();

  // The buffer is never emptied here: a Name only counts at the very start of
  // the line, and the Target changes at the character that completes it.
  // The buffer only grows, so once it is longer than every Name no later
  // character can complete one and the comparing can stop.
  std::size_t longest_name = 0;
  for (int row = 1; row <= 10; ++row) longest_name = std::max(longest_name, s.targets[row].name.size());
  const int n = static_cast<int>(s.input_line.size());
  for (int i = 1; i <= n; ++i) {
    s.char_index = static_cast<std::int16_t>(i);
    const char c = s.input_line.At1(static_cast<std::size_t>(i));
    if (!SkippedByRecognition(c)) s.word_buffer.Append(UpperAscii(c));
    if (s.word_buffer.size() <= longest_name) RecogniseName(s);
  }

  SplitAndLearn(d);
  EdBabble(d);
  PunctuationReplies(d);
  SlashCommands(d);
  RepeatTally(d);
}

void SplitAndLearn(Device& d) {
  State& s = d.st;
  s.word_buffer.Clear();
  s.control_word.Clear();
  if (s.input_line.empty()) s.input_line = "...";

  // Both stores go to the row numbered by the line's length; rows past the end
  // of Maggot (20) or Memory (40) take no store.
  const int length = static_cast<int>(s.input_line.size());
  for (int i = 1; i <= length; ++i) {
    s.char_index = static_cast<std::int16_t>(i);
    const char c = s.input_line.At1(static_cast<std::size_t>(i));
    s.word_buffer.Append(UpperAscii(c));
    // ControlWord is WordBuffer again. It already holds all of it but the new
    // character, unless a space emptied the buffer or ClearAndReload emptied
    // ControlWord; then the sizes tell, and the word is copied.
    if (s.control_word.size() + 1 == s.word_buffer.size()) {
      s.control_word.Append(s.word_buffer.back());
    } else {
      s.control_word.Assign(s.word_buffer.view());
    }
    ControlWords(d);  // after every character, so a control word acts as soon as it is complete
    if (c == ' ') {
      s.maggot.Set(length, s.word_buffer);
      s.word_buffer.Clear();
    }
    if (i == length) {
      if (Str255* row = s.memory.Slot(length)) *row = s.input_line;
    }
  }
}

void ControlWords(Device& d) {
  State& s = d.st;
  if (s.control_word == "/#4:TEQZK") ClearAndReload(d);  // empties ControlWord first of all
  // Any later character sets the run going again, so "END" ends it only as the last word.
  s.run_state = (s.control_word == "END") ? std::uint8_t{0} : std::uint8_t{5};
}

void EdBabble(Device& d) {
  State& s = d.st;
  Console& con = d.con;
  if (s.repeat_count > 20) {
    int last_vern_row = 1;
    for (int line = 0; line < 2; ++line) {
      // Each line reseeds: within one hundredth of a second both lines come out alike.
      con.Reseed();
      int pairs = con.Random(10);
      if (pairs == 0) pairs = 2;
      con.Write("Ed: ");
      con.Write("YOU ");
      for (int pair = 1; pair <= pairs; ++pair) {
        s.scratch_index = static_cast<std::int16_t>(pair);
        int bird_row = con.Random(10);
        int vern_row = con.Random(21);
        if (bird_row == 0) bird_row = 1;
        if (vern_row == 0) vern_row = 1;
        con.Write(s.verns[vern_row]);
        con.Write(" ");
        con.Write(s.bird[bird_row]);
        con.Write("...");
        last_vern_row = vern_row;
      }
      con.WriteLine();
    }
    s.repeat_count = 0;
    // Ed takes a remembered line as a new word to repeat.
    s.bird.Set(last_vern_row, s.memory[last_vern_row]);
  }
  FillNouns(s);
}

void RepeatTally(Device& d) {
  State& s = d.st;
  for (int row = 1; row <= 21; ++row) {
    s.row_index = static_cast<std::int16_t>(row);
    if (s.control_word == s.bird[row].view()) s.repeat_count = Add16(s.repeat_count, 1);
    s.memory.Set(row, s.control_word);
  }
}

}  // namespace morv
