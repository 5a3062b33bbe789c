// The one-room portal adventure, and Ed's gibberish.
#include <array>
#include <string_view>

#include "cast/cast.h"
#include "console/console.h"
#include "reading/reading.h"

namespace morv {
namespace {

constexpr std::array<std::string_view, 6> kRoomAfterName = {
    "lost your feet somewhere between here and Villahermosa.  You have a small",
    "furry animal clinging to your lower appendages with a bear trap.",
    "You are standing in a moldy green mist, you smell a bandicoot approaching.",
    "There is an exit to the left, and a big guy named Ernie carrying a steamroller",
    "smoking a small human specimen in a large crackpipe.  He eagerly eyes you with",
    "drool dripping from both ears.  What do you want to do?",
};

// A reply and what it gets. After "run" the user answers once more, and the
// choices below it look at that second answer.
struct Choice {
  std::string_view reply;
  std::array<std::string_view, 3> lines;
  unsigned pause_between = 0;  // a wait before each line after the first
  bool asks_again = false;
};

constexpr std::array<Choice, 5> kChoices = {{
    {"?", {"your choices are, \"run\" \"ignore him\" or...<shrug> I dunno guess"}},
    {"run",
     {"You run as fast as your legs can carry you...unfortunatly...",
      "you lost your legs somewhere.  So you only succeed in wiggling",
      "in abundance...and drawing more attention to yourself"},
     0,
     true},
    {"say my name is Rufus Quibblenutter and I'd like to sell you a car!",
     {"Ernie takes you up on the deal and buys a nice Volvo with reclining seats."}},
    {"ignore him",
     {"you ignore the smelly bastard and continue on with your life",
      "NICE TRY!  You've now become part of his stash."},
     1000},
    {"/dose Ernie",
     {"Way to go...so far that is the only known way to avoid becoming pipe ash!",
      "Ernie staggers around and mumbles something about Pete...",
      "You see a pill of some sort on the ground"}},
}};

constexpr std::array<std::string_view, 4> kEnding = {
    "oh nevermind...the authors of this program got bored...and decided to deep six",
    "this one.",
    "",
    "There should be no further interruptions. ",
};

}  // namespace

void ScenePortal(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  // The counter lives across entries: the adventure plays once in a hundred.
  st.portal_counter = Add16(st.portal_counter, 1);
  if (st.portal_counter == 100) st.portal_counter = 0;
  if (st.portal_counter > 500) st.portal_counter = 1;
  if (st.portal_counter != 0) return;

  con.Write(st.user_name);
  con.WriteLine(" you have been thrust through a portal of insanity.  You appear to have");
  for (std::string_view line : kRoomAfterName) con.WriteLine(line);

  // The replies stay here: they are never analysed nor remembered.
  Str255 reply;
  con.Write("> ");
  con.ReadLine(reply);
  for (const Choice& choice : kChoices) {
    if (!(reply == choice.reply)) continue;
    bool first = true;
    for (std::string_view line : choice.lines) {
      if (line.empty()) break;
      if (!first && choice.pause_between > 0) con.Pause(choice.pause_between);
      con.WriteLine(line);
      first = false;
    }
    if (choice.asks_again) {
      con.Write("> ");
      con.ReadLine(reply);
      // The commands look at the previous scene's line, not at this reply.
      SlashCommands(d);
    }
  }

  for (std::string_view line : kEnding) con.WriteLine(line);
}

void SceneEd(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  FillEdWords(st);
  con.Reseed();
  std::int16_t count = con.Random(4);
  if (count == 0) count = 1;
  for (int i = 0; i < count; ++i) {
    std::int16_t first_row = con.Random(6);
    if (first_row == 0) first_row = 1;
    std::int16_t second_row = con.Random(6);
    if (second_row == 0) second_row = 1;
    con.Write("Ed: ");
    con.Write(st.ed_first[first_row]);
    con.Write(st.ed_second[second_row]);
    con.WriteLine(" ");
  }
  con.WriteLine();
  SlashCommands(d);
}

}  // namespace morv
