// Character actions: an actor does something absurd to a drawn target.
#include <array>
#include <span>
#include <string_view>

#include "cast/cast.h"
#include "console/console.h"

namespace morv {
namespace {

constexpr std::array<std::string_view, 7> kActors = {
    "ETHEL", "MORV", "SANTA", "JEB", "\"GOD\"", "ED", "RALPH THE WONDER LLAMA",
};

// One step of an action. Every piece is written as it stands, with its own
// Write, so nothing of a long name or noun is ever cut.
enum class Op {
  kText,        // the literal
  kActor,       // Actor
  kTarget,      // Target
  kSubject,     // the target's Subject
  kPossessive,  // the target's Possessive
  kNoun,        // the Noun of row NounIndex
  kEnd,         // the line end
  kPause,       // a pause of `ms`
  kFlash,       // the acid flash, which leaves a blank screen
  kNounDraw21,  // Reseed; NounIndex from Random(21), 0 taken as 20
  kNounDraw20,  // Reseed; NounIndex from Random(20), 0 kept (row 0 reads "IT")
  kDoseVerb,    // " appear" and one more hit when the user is dosed, " appears" for anyone else
};

struct Step {
  Op op;
  std::string_view text{};
  unsigned ms = 0;
};

using Action = std::span<const Step>;

constexpr Step T(std::string_view text) { return {Op::kText, text}; }
constexpr Step kA{Op::kActor};
constexpr Step kT{Op::kTarget};
constexpr Step kSubj{Op::kSubject};
constexpr Step kPoss{Op::kPossessive};
constexpr Step kN{Op::kNoun};
constexpr Step kE{Op::kEnd};
constexpr Step P(unsigned ms) { return {Op::kPause, {}, ms}; }

constexpr Step kBeat[] = {{Op::kNounDraw21}, kA, T(" is beating "), kT, T(" very senseless with a "), kN, T(". "), kE};
constexpr Step kKick[] = {kA, T(" is kicking "), kT,
                          T(" in the head and screaming something about socializing with the"), T(" devil."), kE};
constexpr Step kSlap[] = {kA, T(" is slapping "), kT, T(" very cruely. "), kE, kPoss,
                          T(" face begins to swell, and visions of sugar plums dance in "), kPoss, T(" head."), kE};
constexpr Step kDose[] = {{Op::kFlash}, kA, T(" has just dosed "), kT, T(". "), kT, {Op::kDoseVerb},
                          T(" to be chasing kitties with a mallet."), kE};
constexpr Step kAmputate[] = {kA, T(" has just taken a butterknife to "), kT,
                              T(", and is attempting to amputate various sections of "), kPoss, T(" anatomy."), kE};
constexpr Step kGnaw[] = {kA, T(" suddenly gets a crazed look...and begins gnawing on "), kT, T("(s) leg. "), kA,
                          T(" says \"mmmmmmmmmMMM! very tasty, and goes well with roast"), kE, T("Bandicoot."), kE};
constexpr Step kMolest[] = {kA, T(" suddenly finds "), kT, T(" strangely attractive, and is attempting to molest "),
                            kSubj, kE};
constexpr Step kFly[] = {kA, T(" has obviously taken too much acid,"), T(" and is attempting to fly around the room."),
                         kE};
// The actor shows before the noun is drawn.
constexpr Step kSing[] = {kA, {Op::kNounDraw20}, T(" is singing about a "), kN, T(", and has a terrible voice."), kE,
                          T("The sound of shattering glass "), T("is heard in the distance."), kE};
constexpr Step kWind[] = {kA, T(" has just let out a very disgusting wind. "), kE};
constexpr Step kBed[] = {kA, T(" is attempting to convince "), kT, T(" to hop in bed. "), kE};
constexpr Step kSmell[] = {kA, T(" is smelling "), kT, T("."), kE};
constexpr Step kToss[] = {kA, T(" has just effortlessly tossed "), kT, T(" to...uhm..."), kE, P(10), T("Sheepar!"), kE};
constexpr Step kRemove[] = {kA, T(" is attempting to remove "), kT, T(" from the woods.  (what woods?)"), kE};
constexpr Step kMicrowave[] = {kA, T(" is trying to stuff "), kT,
                               T(" into the microwave...and fiddling with the buttons..."), kE,
                               T("I'd get worried if I were you! "), kE};
constexpr Step kPolice[] = {kA, T(" has just reported "), kT, T(" to the police...not the ordinary police...mind you"),
                            kE, P(1800), T("SUDDENLY"), kE,
                            T("A wild gang of policemen wearing clown suits and fish netting show up"),
                            T("and beat  the stuffing out of "), kT, kE, kT,
                            T(" looks like a bloody pulp...or blood pudding...speaking of which"), T(" goes well "),
                            T("with roast bandicoot."), kE};
constexpr Step kWorm[] = {kA, T(" has just stuffed a worm...with a hook into"), kE,
                          T("your mouth...you have been     CAUGHT!"), kE};
constexpr Step kShoot[] = {kA, T(" just shot "), kT, kE};
constexpr Step kBounce[] = {kA, T(" has just rolled "), kT, T(" into a ball...and is bouncing "), kPoss,
                            T(" off the walls."), kE};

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
  const TargetRow& who = st.targets[st.target_index];
  for (const Step& s : action) {
    switch (s.op) {
      case Op::kText: con.Write(s.text); break;
      case Op::kActor: con.Write(st.actor); break;
      case Op::kTarget: con.Write(st.target); break;
      case Op::kSubject: con.Write(who.subject); break;
      case Op::kPossessive: con.Write(who.possessive); break;
      case Op::kNoun: con.Write(NounOf(st, st.noun_index)); break;
      case Op::kEnd: con.WriteLine(); break;
      case Op::kPause: con.Pause(s.ms); break;
      case Op::kFlash: con.AcidFlash(332, 508); break;
      case Op::kNounDraw21:
        con.Reseed();
        st.noun_index = con.Random(21);
        if (st.noun_index == 0) st.noun_index = 20;
        break;
      case Op::kNounDraw20:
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
  const std::int16_t a = d.con.Random(7);
  const std::int16_t b = d.con.Random(20);
  st.actor_index = a;
  st.actor = kActors[static_cast<std::size_t>(a)];
  st.action_number = b;
  CharacterAction(d);
}

}  // namespace morv
