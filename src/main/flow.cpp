/*
 * Drives one run from start to finish: it loads the word tables, plays the introduction, settles
 * the player's name, then repeats main cycles and saves at the end. Every step works on the one
 * Device, whose State carries the name, the dose count and the turn between them and whose Console
 * does the input and output. Each cycle draws one scene from each of the two dispatchers and then
 * checks for an overdose. The cycles stop through run_state, which is tested once a cycle, at its
 * end.
 */
#include "main/flow.h"

#include <optional>

#include "cast/cast.h"
#include "console/console.h"
#include "reading/reading.h"
#include "words/wordfiles.h"

namespace morv {
namespace {

void AdvanceTurn(State& st) {
  st.turn = Add16(st.turn, 1);
  // Keeps turn within 0 to 19: 18 becomes 19, and 19 becomes 20 and so 0.
  if (st.turn > 19) st.turn = 0;
}

// The user's answer, upper-cased character by character.
void BuildNameReply(State& st) {
  // The characters are appended, so without this a second answer would join the first: "yes" then
  // "Ann" would give "YESANN".
  st.name_reply.Clear();
  for (char c : st.user_name.view()) st.name_reply += UpperAscii(c);
}

}  // namespace

void PrepareTables(Device& d) {
  // Comes first, since clearing later would wipe what the following steps fill in.
  ClearTables(d);
  FillNouns(d.st);
  DrawTarget(d);
  LoadActions(d);
  LoadVerns(d);
  LoadMaggot(d);
  LoadBird(d);
  LoadNord(d);
}

void Introduction(Device& d) {
  Console& c = d.con;
  // Runs before any text, so a load that throws ends the run before the story begins.
  PrepareTables(d);

  c.WriteLine("Oh...way to go...you just fell through the portal of insanity...");
  c.Pause(2220);
  c.ClearScreen();
  c.GotoXY(1, 12);
  c.WriteLine("You stumble around the the mounds of murky nondescript stuff, pushing");
  c.Pause(210);
  c.WriteLine("forward past the pile of needles left behind by Pete...to the darn pretty");
  c.WriteLine("Palace of Glomphidious...you venture through the halls...past the guard with");
  c.Pause(220);
  c.WriteLine("various papers stapled to his forehead.");
  c.Pause(120);
  c.WriteLine();
  c.WriteLine();
  c.WriteLine();
  c.WriteLine("Welcome to MORV communication device V1.618!!");
  c.Pause(220);
  c.WriteLine("please fasten your smoking in the full upright position...");
  c.Pause(220);
  c.WriteLine("Device assembled by the Porcupine King and a llama named Ralph");
  c.Pause(300);
  c.WriteLine("Words by Jeb, Ethel, Pete and whoever the hell else showed up");
  c.WriteLine("Sound effects by a duck who lives with Stan");
  c.WriteLine("No bandicoots were harmed (much) in the making of this device");
  c.WriteLine();
  c.WriteLine();
  c.WriteLine();
  c.WriteLine("You have wandered into the realm of Morv, the god of insanity.");
  c.Pause(200);
  c.WriteLine("Morv, Jeb, Ralph the Wonder Llama, Ethel, and whoever the hell");
  c.Pause(400);
  c.WriteLine("else decides to show up are here...");
}

// Only an exact YES or NO, in any case, is special. The second answer also reaches the NO test, so
// "yes" then "no" gives BOB, while a second "yes" is kept as the name YES.
void NameDialog(Device& d) {
  Console& c = d.con;
  State& st = d.st;
  c.WriteLine("Morv: Hello...tell me...do you have a name...or shall I call you Bob?");
  c.Write("> ");
  c.ReadLine(st.user_name);
  BuildNameReply(st);
  c.WriteLine();
  if (st.name_reply == "YES") {
    c.WriteLine("Bert: Ok...what is your name?");
    c.Write("> ");
    c.ReadLine(st.user_name);
    BuildNameReply(st);
    c.WriteLine();
  }
  if (st.name_reply == "NO") {
    c.WriteLine("Porcupine King: WeLl...oK tHEn...BOB it iS...");
    st.user_name = "BOB";
    c.WriteLine();
    return;
  }
  st.user_name = st.name_reply;
}

void SceneDispatchA(Device& d, int n) {
  switch (n) {
    case 1: SceneMorvQuestion(d); break;
    case 2: SceneOldMan(d); break;
    case 3: SceneJeb(d); break;
    case 4: SceneMorvQuote(d); break;
    case 5: ScenePeteAntics(d); break;
    case 6: SceneOldMan(d); break;
    case 7: ScenePortal(d); break;
    case 8: RandomActorAction(d); break;
    case 9: ScenePeteDrugs(d); break;
    default: break;
  }
}

void SceneDispatchB(Device& d, int n) {
  switch (n) {
    case 0: SceneStan(d); break;
    case 1: SceneMorvQuestion(d); break;
    case 2: SceneRamble(d); break;
    case 3: ScenePortal(d); break;
    case 4: SceneOldMan(d); break;
    case 5: SceneEd(d); break;
    default: break;
  }
}

void OverdoseCheck(Device& d) {
  State& st = d.st;
  // A count of 20 still plays on; 21 ends here.
  if (st.dose_count <= 20) return;
  Console& c = d.con;
  c.WriteLine(
      "Due to excessive overdose...you have died...or at least your personality "
      "in this weird alter-world has kicked the bucket beyond recognition.  You "
      "are now forced to end this program.  You may start over at anytime you desire");
  // Stands in for a typed line: SplitAndLearn and ControlWords run afterwards as they would on the
  // player's own END. The line read below goes to a throwaway string, so it cannot replace this
  // one.
  st.input_line = "END";
  c.WriteLine("<any key to continue>");
  Str255 ignored;
  c.ReadLine(ignored);
  SplitAndLearn(d);
  ControlWords(d);
}

void CyclePacer::AtTop(Console& c) {
  std::uint32_t now = c.HundredthsReading();
  // last_ is empty on the first cycle, which therefore never waits. Only equality counts, so a
  // clock that has jumped back passes too.
  if (last_ && now == *last_) {
    c.WaitNextHundredth(now);
    // Read again so that last_ holds the hundredth in which this cycle really begins, not the one
    // just waited out.
    now = c.HundredthsReading();
  }
  last_ = now;
}

void RunMainCycles(Device& d) {
  State& st = d.st;
  Console& c = d.con;
  CyclePacer pacer;
  do {
    pacer.AtTop(c);
    LoadActions(d);
    c.Reseed();
    int scene = c.Random(10);
    // SceneDispatchA has no case 0 and would play nothing, so a 0 shares scene 1.
    if (scene == 0) scene = 1;
    st.char_index = static_cast<std::int16_t>(scene);
    SceneDispatchA(d, scene);
    AdvanceTurn(st);
    c.Reseed();
    scene = c.Random(6);
    st.char_index = static_cast<std::int16_t>(scene);
    SceneDispatchB(d, scene);
    AdvanceTurn(st);
    // Reached even when a scene has already set run_state to 0, as the loop tests it only below.
    OverdoseCheck(d);
  } while (st.run_state != 0);
}

void RunProgram(Device& d) {
  State& st = d.st;
  Console& c = d.con;
  st.dose_count = 0;
  st.name_reply.Clear();
  st.scratch_index = 0;
  st.repeat_count = 0;
  st.run_state = 5;
  c.SetTextColor(2);
  c.SetTextBackground(0);
  c.ClearScreen();
  Introduction(d);
  NameDialog(d);
  LoadMemory(d);
  st.run_state = 5;
  RunMainCycles(d);
  c.WriteLine("duck");
  c.Pause(500);
  // Reached only when the cycles end normally; an exception such as Interrupted leaves through
  // PlayGame and skips this save.
  SaveMemory(d);
}

}  // namespace morv
