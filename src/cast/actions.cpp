// Character actions: an actor does something absurd to a drawn target.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "cast/cast.h"
#include "console/console.h"

namespace morv {
namespace {

constexpr std::array<std::string_view, 7> kActors = {
    "ETHEL", "MORV", "SANTA", "JEB", "\"GOD\"", "ED", "RALPH THE WONDER LLAMA",
};

// One step of an action, in the words of the dialogues' steps (reading/slash.cpp):
// a literal piece is said, a line is ended. Every piece is written as it
// stands, with its own Write, so nothing of a long name or noun is ever cut.
enum class Op : std::uint8_t {
  kSay,         // the literal
  kActor,       // Actor
  kTarget,      // Target
  kSubject,     // the target's Subject
  kPossessive,  // the target's Possessive
  kNoun,        // the Noun of row NounIndex
  kEnd,         // the line end
  kPause,       // a pause of `ms`
  kFlash,       // the acid flash, which leaves a blank screen
  kDrawNoun21,  // Reseed; NounIndex from Random(21), 0 taken as 20
  kDrawNoun20,  // Reseed; NounIndex from Random(20), 0 kept (row 0 reads "IT")
  kDoseVerb,    // " appear" and one more hit when the user is dosed, " appears" for anyone else
};

struct Step {
  Op op;
  std::string_view text{};
  unsigned ms = 0;
};

using Action = std::span<const Step>;

constexpr Step Say(std::string_view text) { return {Op::kSay, text}; }
constexpr Step Actor{Op::kActor};
constexpr Step Target{Op::kTarget};
constexpr Step Subject{Op::kSubject};
constexpr Step Possessive{Op::kPossessive};
constexpr Step Noun{Op::kNoun};
constexpr Step End{Op::kEnd};
constexpr Step Pause(unsigned ms) { return {Op::kPause, {}, ms}; }
constexpr Step Flash{Op::kFlash};
constexpr Step DrawNoun21{Op::kDrawNoun21};
constexpr Step DrawNoun20{Op::kDrawNoun20};
constexpr Step DoseVerb{Op::kDoseVerb};

// The actions as they are told, one array per action number. Pieces are kept
// as they are written, double spaces and missing spaces included.
constexpr Step kBeat[] = {
    DrawNoun21, Actor, Say(" is beating "), Target, Say(" very senseless with a "), Noun, Say(". "), End,
};
constexpr Step kKick[] = {
    Actor, Say(" is kicking "), Target,
    Say(" in the head and screaming something about socializing with the"), Say(" devil."), End,
};
constexpr Step kSlap[] = {
    Actor, Say(" is slapping "), Target, Say(" very cruely. "), End,
    Possessive, Say(" face begins to swell, and visions of sugar plums dance in "), Possessive, Say(" head."), End,
};
constexpr Step kDose[] = {
    Flash, Actor, Say(" has just dosed "), Target, Say(". "), Target, DoseVerb,
    Say(" to be chasing kitties with a mallet."), End,
};
constexpr Step kAmputate[] = {
    Actor, Say(" has just taken a butterknife to "), Target,
    Say(", and is attempting to amputate various sections of "), Possessive, Say(" anatomy."), End,
};
constexpr Step kGnaw[] = {
    Actor, Say(" suddenly gets a crazed look...and begins gnawing on "), Target, Say("(s) leg. "),
    Actor, Say(" says \"mmmmmmmmmMMM! very tasty, and goes well with roast"), End,
    Say("Bandicoot."), End,
};
constexpr Step kMolest[] = {
    Actor, Say(" suddenly finds "), Target, Say(" strangely attractive, and is attempting to molest "), Subject, End,
};
constexpr Step kFly[] = {
    Actor, Say(" has obviously taken too much acid,"), Say(" and is attempting to fly around the room."), End,
};
// The actor shows before the noun is drawn.
constexpr Step kSing[] = {
    Actor, DrawNoun20, Say(" is singing about a "), Noun, Say(", and has a terrible voice."), End,
    Say("The sound of shattering glass "), Say("is heard in the distance."), End,
};
constexpr Step kWind[] = {Actor, Say(" has just let out a very disgusting wind. "), End};
constexpr Step kBed[] = {Actor, Say(" is attempting to convince "), Target, Say(" to hop in bed. "), End};
constexpr Step kSmell[] = {Actor, Say(" is smelling "), Target, Say("."), End};
constexpr Step kToss[] = {
    Actor, Say(" has just effortlessly tossed "), Target, Say(" to...uhm..."), End,
    Pause(10), Say("Sheepar!"), End,
};
constexpr Step kRemove[] = {
    Actor, Say(" is attempting to remove "), Target, Say(" from the woods.  (what woods?)"), End,
};
constexpr Step kMicrowave[] = {
    Actor, Say(" is trying to stuff "), Target, Say(" into the microwave...and fiddling with the buttons..."), End,
    Say("I'd get worried if I were you! "), End,
};
constexpr Step kPolice[] = {
    Actor, Say(" has just reported "), Target, Say(" to the police...not the ordinary police...mind you"), End,
    Pause(1800), Say("SUDDENLY"), End,
    Say("A wild gang of policemen wearing clown suits and fish netting show up"),
    Say("and beat  the stuffing out of "), Target, End,
    Target, Say(" looks like a bloody pulp...or blood pudding...speaking of which"), Say(" goes well "),
    Say("with roast bandicoot."), End,
};
constexpr Step kWorm[] = {
    Actor, Say(" has just stuffed a worm...with a hook into"), End,
    Say("your mouth...you have been     CAUGHT!"), End,
};
constexpr Step kShoot[] = {Actor, Say(" just shot "), Target, End};
constexpr Step kBounce[] = {
    Actor, Say(" has just rolled "), Target, Say(" into a ball...and is bouncing "), Possessive,
    Say(" off the walls."), End,
};

// Action k is row k; row 0 shows nothing.
constexpr std::array<Action, 20> kActions = {
    Action{},      Action{kBeat},   Action{kKick},  Action{kSlap},   Action{kDose},
    Action{kAmputate}, Action{kGnaw}, Action{kMolest}, Action{kFly},  Action{kSing},
    Action{kWind}, Action{kBed},    Action{kSmell}, Action{kToss},   Action{kRemove},
    Action{kMicrowave}, Action{kPolice}, Action{kWorm}, Action{kShoot}, Action{kBounce},
};

void Perform(Device& d, const Action& action) {
  State& st = d.st;
  Console& con = d.con;
  const TargetTexts who = st.targets[st.target_index];
  for (const Step& step : action) {
    switch (step.op) {
      case Op::kSay: con.Write(step.text); break;
      case Op::kActor: con.Write(st.actor); break;
      case Op::kTarget: con.Write(st.target); break;
      case Op::kSubject: con.Write(who.subject); break;
      case Op::kPossessive: con.Write(who.possessive); break;
      case Op::kNoun: con.Write(NounOf(st, st.noun_index)); break;
      case Op::kEnd: con.WriteLine(); break;
      case Op::kPause: con.Pause(step.ms); break;
      case Op::kFlash: con.AcidFlash(332, 508); break;
      case Op::kDrawNoun21:
        con.Reseed();
        st.noun_index = con.Random(21);
        if (st.noun_index == 0) st.noun_index = 20;
        break;
      case Op::kDrawNoun20:
        con.Reseed();
        st.noun_index = con.Random(20);
        break;
      case Op::kDoseVerb:
        if (st.target == "YOU") {
          con.Write(" appear");
          st.dose_count = Add16(st.dose_count, 1);
        } else {
          con.Write(" appears");
        }
        break;
    }
  }
}

}  // namespace

void DrawTarget(Device& d) {
  State& st = d.st;
  FillTargets(st);
  d.con.Reseed();
  st.target_index = d.con.Random(10);
  if (st.target_index == 0) st.target_index = 10;
  st.target = st.targets[st.target_index].name;
}

void CharacterAction(Device& d) {
  DrawTarget(d);
  const int number = d.st.action_number;
  if (number >= 1 && number < static_cast<int>(kActions.size())) {
    Perform(d, kActions[static_cast<std::size_t>(number)]);
  }
  d.st.action_number = 0;
}

void RandomActorAction(Device& d) {
  State& st = d.st;
  d.con.Reseed();
  // Both numbers come from one sequence: the action is the second draw.
  const std::int16_t actor = d.con.Random(7);
  const std::int16_t action = d.con.Random(20);
  st.actor_index = actor;
  st.actor = kActors[static_cast<std::size_t>(actor)];
  st.action_number = action;
  CharacterAction(d);
}

}  // namespace morv
