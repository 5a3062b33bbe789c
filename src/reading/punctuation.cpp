// The replies to a line's last character: "!" draws a jibe from the Target,
// "?" one of eleven answers, a closing double quote makes Morv ask who said it.
#include <array>
#include <string_view>

#include "console/console.h"
#include "reading/reading.h"

namespace morv {
namespace {

constexpr std::array<std::string_view, 11> kQuestionAnswers = {
    "HUH?",
    "YES",
    "NO",
    "OCCASSIONALY",
    "ONLY ON TUESDAY..ER...",
    "PETE!",
    "I MIGHT",
    "THATS STUPID",
    "(C) ACTUALLY HELPED THE PUPPY TO",
    "I SUDDENLY WANT TO",
    "WHAT IS ",
};

}  // namespace

void PunctuationReplies(Device& d) {
  State& s = d.st;
  Console& con = d.con;
  s.final_mark.Clear();
  if (!s.input_line.empty()) s.final_mark.Append(UpperAscii(s.input_line.back()));

  if (s.final_mark == "!") {
    // The user shouting gets the user renamed, and the name sticks.
    if (s.target == "YOU") s.target = "\"SATAN\" (or Santa whichever)";
    con.Write(s.target);
    con.Write(": ");
    con.WriteLine("noT enoUgh FibEr iN yOUr diet, eh?");
  }
  if (s.final_mark == "?") QuestionReply(d);
  if (s.final_mark == "\"") {
    con.Write("MORV: ");
    con.WriteLine("WhO sAiD tHAT?");
  }
  s.final_mark.Clear();
}

void QuestionReply(Device& d) {
  State& s = d.st;
  Console& con = d.con;
  con.Reseed();
  const int n = con.Random(11);

  con.Write(s.target);
  con.Write(": ");
  con.Write(kQuestionAnswers[static_cast<std::size_t>(n)]);
  if (s.word_buffer == "WHO?") {
    con.Write(" ");
    con.Write(TargetName(s, n));  // answer 0 names whatever stands before the cast: Bird row 19
  }
  con.Write("...");
  if (n == 10) con.Write("\"");
  if (n >= 8) {
    // The first of these answers in a run picks the verb phrase for all the rest.
    if (s.answer_vern_row < 1) s.answer_vern_row = static_cast<std::int16_t>(n);
    con.Write(s.verns[s.answer_vern_row]);
    con.Write(" ");
    con.Write(NounOf(s, s.answer_noun_row));  // nothing sets the row, so this says "IT"
    con.Write(" ");
    if (n == 10) con.Write("\" ?");
  }
  con.WriteLine();
}

}  // namespace morv
