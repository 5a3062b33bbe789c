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
  State& st = d.st;
  Console& con = d.con;
  st.final_mark.Clear();
  if (!st.input_line.empty()) st.final_mark.Append(UpperAscii(st.input_line.back()));

  if (st.final_mark == "!") {
    // The user shouting gets the user renamed, and the name sticks.
    if (st.target == "YOU") st.target = "\"SATAN\" (or Santa whichever)";
    con.Write(st.target);
    con.Write(": ");
    con.WriteLine("noT enoUgh FibEr iN yOUr diet, eh?");
  }
  if (st.final_mark == "?") QuestionReply(d);
  if (st.final_mark == "\"") {
    con.Write("MORV: ");
    con.WriteLine("WhO sAiD tHAT?");
  }
  st.final_mark.Clear();
}

void QuestionReply(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  const int answer = con.Random(11);

  con.Write(st.target);
  con.Write(": ");
  con.Write(kQuestionAnswers[static_cast<std::size_t>(answer)]);
  if (st.word_buffer == "WHO?") {
    con.Write(" ");
    con.Write(TargetName(st, answer));  // answer 0 names whatever stands before the cast: Bird row 19
  }
  con.Write("...");
  if (answer == 10) con.Write("\"");
  if (answer >= 8) {
    // The first of these answers in a run picks the verb phrase for all the rest.
    if (st.answer_vern_row < 1) st.answer_vern_row = static_cast<std::int16_t>(answer);
    con.Write(st.verns[st.answer_vern_row]);
    con.Write(" ");
    con.Write(NounOf(st, st.answer_noun_row));  // nothing sets the row, so this says "IT"
    con.Write(" ");
    if (answer == 10) con.Write("\" ?");
  }
  con.WriteLine();
}

}  // namespace morv
