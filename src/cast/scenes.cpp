// The conversation scenes: one character speaks, most then read a reply,
// analyse it and keep it in the rows that later scenes quote.
#include <array>
#include <initializer_list>
#include <string_view>

#include "cast/cast.h"
#include "console/console.h"
#include "reading/reading.h"

namespace morv {
namespace {

// Random(n) with a draw of 0 taken as `zero`.
std::int16_t Draw(Console& con, int n, std::int16_t zero) {
  const std::int16_t v = con.Random(n);
  return v == 0 ? zero : v;
}

void Prompt(Device& d) {
  d.con.Write("> ");
  d.con.ReadLine(d.st.input_line);
}

// The usual round after a reply: analysis, learning once more, commands once more.
void AnalyseLearnCommand(Device& d) {
  AnalyseLine(d);
  SplitAndLearn(d);
  SlashCommands(d);
}

// The pieces of a composed sentence, a space between each two.
void AppendSpaced(Str255& line, std::initializer_list<std::string_view> pieces) {
  bool first = true;
  for (std::string_view piece : pieces) {
    if (!first) line += " ";
    line += piece;
    first = false;
  }
}

// How a composed sentence ends its scene: it is shown and analysed like a
// typed line, then the reply is read, goes the usual round and is kept in
// Memory row Turn and in row Turn of `keeper`.
void SayThenKeepTheReply(Device& d, const Str255& sentence, Table<1, 20>& keeper) {
  State& st = d.st;
  d.con.WriteLine(sentence);
  st.input_line = sentence;
  AnalyseLine(d);
  Prompt(d);
  AnalyseLearnCommand(d);
  st.memory.Set(st.turn, st.input_line);
  keeper.Set(st.turn, st.input_line);
}

struct PeteMove {
  std::string_view verb;
  std::string_view connector;
};

constexpr std::array<PeteMove, 6> kPeteMoves = {{
    {"SCREAMS", " OUT OF THE NEARBY "},
    {"FALLS", " OUT OF THE NEARBY "},
    {"STAGGERS", " OUT OF THE NEARBY "},
    {"RUNS", " OUT OF THE NEARBY "},
    {"FINDS HIS STASH ", "IN A "},
    {"STICKS A NEEDLE IN", " A NEARBY "},
}};

}  // namespace

void ScenePeteAntics(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  const std::int16_t move_row = con.Random(6);
  const std::int16_t noun_row = Draw(con, 21, 20);
  const std::int16_t asks = con.Random(26);

  const PeteMove& move = kPeteMoves[static_cast<std::size_t>(move_row)];
  con.Write("PETE ");
  con.Write(move.verb);
  con.Write(move.connector);
  con.WriteLine(NounOf(st, noun_row));
  if (asks != 1) return;

  con.Write("PETE: ");
  con.WriteLine("DRUGS CAN YOU SPARE ANY DRUGS?");
  Prompt(d);
  AnalyseLine(d);
  SplitAndLearn(d);
  st.memory.Set(st.turn, st.input_line);
  // The rotating row goes on from whatever the old man or Ed's babble left here;
  // its 41 lies past Memory and keeps nothing.
  st.scratch_index = Add16(st.scratch_index, 1);
  if (st.scratch_index > 41) st.scratch_index = 1;
  st.memory.Set(st.scratch_index, st.input_line);
}

void SceneOldMan(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  if (con.Random(2) == 1) {
    con.Write("OLD MAN WHO SAYS \"BENNY\" ALOT: ");
    con.WriteLine("GODDAMNIT WHO PUT CRACK IN MY PIPE? BENNY GET");
    con.WriteLine("YOUR HAND OUT OF MY ASS IT HURTS");
    // A prompt that reads nothing: the cursor just waits there a second.
    con.Write("> ");
    for (int i = 0; i < 100; ++i) con.Pause(10);
    // No action is pending here, so this only draws a new target.
    CharacterAction(d);
  }
  // The old man reads nothing: the previous scene's line is analysed again.
  AnalyseLine(d);
  st.memory.Set(st.turn, st.input_line);

  con.Reseed();
  st.scratch_index = Draw(con, 14, 1);
  if (st.scratch_index > 5) {
    con.Write("Ralph The Wonder Llama: ");
    con.WriteLine(st.verns[st.scratch_index]);
  }
}

void SceneJeb(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  const std::int16_t memory_row = Draw(con, 40, 1);
  con.Write("JEB: ");
  con.Write(st.memory[memory_row]);
  con.WriteChar(' ');
  con.Reseed();
  const std::int16_t maggot_row = Draw(con, 10, 1);
  con.WriteLine(st.maggot[maggot_row]);
  // Jeb's prompt has no space after it.
  con.Write(">");
  con.ReadLine(st.input_line);
  AnalyseLearnCommand(d);
  st.memory.Set(st.turn, st.input_line);
}

void SceneMorvQuote(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  // One row for all three: the quoted line, its noun, and where it is learned.
  const std::int16_t row = Draw(con, 20, 1);
  Str255 line = "MORV: ";
  line += st.memory[row];
  line += "...";
  line += NounOf(st, row);
  // The whole remembered line, spaces and all, becomes a learned word.
  st.maggot.Set(row, st.memory[row]);
  con.WriteLine(line);
  // Morv works on the previous scene's line before asking for a new one.
  AnalyseLearnCommand(d);
  Prompt(d);
  AnalyseLine(d);
  st.memory.Set(st.turn, st.input_line);
}

void SceneStan(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  const std::int16_t row = con.Random(19);
  if (row != 4) return;
  con.Write("STAN (HE WHO LIVES WITH A DUCK): ");
  con.Write(st.user_name);
  con.Write(" yOu'rE a bAD ");
  con.Write("BAD Bad baD kIttY!...yOu ");
  con.WriteLine("sTUFFed A bADger uP yoUr NOsE!  You wILl bE pUNiShed");
  Prompt(d);
  AnalyseLearnCommand(d);
  // Stan keeps the reply in his own row, whatever the turn.
  st.memory.Set(row, st.input_line);
  st.maggot.Set(row, st.input_line);
}

void ScenePeteDrugs(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Write("Pete: ");
  con.WriteLine("D-d-do yoOou lIike dRrrUuGgs?");
  Prompt(d);
  AnalyseLearnCommand(d);
  if (st.input_line == "yes") {
    con.Write("PETE: ");
    con.WriteLine("I lOoVVve yOou...vEEery mucCCh");
  }
  if (st.input_line == "no") {
    con.Write("PETE: ");
    con.WriteLine("CAn i haVVVE YOUR underWEAAR THEn??");
    // The second answer replaces "no" and is not analysed.
    Prompt(d);
  }
  SlashCommands(d);
  SplitAndLearn(d);
  st.memory.Set(st.turn, st.input_line);
  st.verns.Set(st.turn, st.input_line);
}

void SceneRamble(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  const std::int16_t maggot_row = Draw(con, 20, 1);
  const std::int16_t verns_row = Draw(con, 20, 1);
  const std::int16_t noun_row = Draw(con, 20, 1);
  const std::int16_t nord_row = Draw(con, 20, 20);
  const std::int16_t modifier_row = Draw(con, 20, 1);

  // Nobody rambles in the user's own name, unless the new draw says so again.
  if (st.target == "YOU") DrawTarget(d);
  if (st.actor_index == 1) {
    con.Write("Morv: ");
  } else {
    con.Write(st.target);
    con.Write(": ");
  }

  Str255 line;
  AppendSpaced(line, {st.maggot[maggot_row], st.nord[nord_row], st.verns[verns_row], ModifierOf(st, modifier_row),
                      NounOf(st, noun_row)});
  line += ".";
  if (line.size() > 119) line = "PETE: WOOOOoooOW I CaANn SEE My LIveRRR!";
  // The question mark follows the opening word, not what became of the line.
  if (st.maggot[maggot_row] == "WHAT") line += "..?";
  if (st.maggot[maggot_row] == "HAVE YOU EVER") line += "..?";
  SayThenKeepTheReply(d, line, st.maggot);
}

void SceneMorvQuestion(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  con.Reseed();
  const std::int16_t nord_row = Draw(con, 20, 1);
  const std::int16_t memory_row = con.Random(41);
  const std::int16_t modifier_row = Draw(con, 20, 20);
  const std::int16_t noun_row = Draw(con, 20, 20);
  const std::int16_t verns_row = Draw(con, 20, 4);

  Str255 line = "MORV: ";
  AppendSpaced(line, {st.target, st.nord[nord_row], st.verns[verns_row], st.memory[memory_row],
                      ModifierOf(st, modifier_row), NounOf(st, noun_row)});
  line += "?";
  if (line.size() > 119) line = "PETE IS HOLDING UP A SIGN THAT SAYS \"WHIL SLeePPP ForR dRUgz\"";
  // Morv's question, "?" and all, is analysed like a typed line.
  SayThenKeepTheReply(d, line, st.verns);
}

}  // namespace morv
