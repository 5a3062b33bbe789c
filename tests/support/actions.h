// The character actions as the tests know them: the text each one says, with
// its draws as placeholders, and how long it keeps the clock waiting. One copy,
// that the action tests and the model of whole runs both read.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/draws.h"
#include "support/lists.h"

namespace morv::test {

// The texts of actions 1 to 19 (action 0 says nothing). {A} actor, {T} target, {S} and {P} the
// target's Subject and Possessive, {N} the drawn noun, {V} the dose verb.
struct ActionText {
  int number;
  std::string_view text;
  unsigned pause_ms;  // how long the action keeps the clock waiting
};

inline constexpr ActionText kActionTexts[] = {
    {1, "{A} is beating {T} very senseless with a {N}. \n", 0},
    {2, "{A} is kicking {T} in the head and screaming something about socializing with the devil.\n", 0},
    {3,
     "{A} is slapping {T} very cruely. \n"
     "{P} face begins to swell, and visions of sugar plums dance in {P} head.\n",
     0},
    {4, "{A} has just dosed {T}. {T}{V} to be chasing kitties with a mallet.\n", 332 + 508},
    {5, "{A} has just taken a butterknife to {T}, and is attempting to amputate various sections of {P} anatomy.\n",
     0},
    {6,
     "{A} suddenly gets a crazed look...and begins gnawing on {T}(s) leg. {A} says \"mmmmmmmmmMMM! very tasty, "
     "and goes well with roast\n"
     "Bandicoot.\n",
     0},
    {7, "{A} suddenly finds {T} strangely attractive, and is attempting to molest {S}\n", 0},
    {8, "{A} has obviously taken too much acid, and is attempting to fly around the room.\n", 0},
    {9,
     "{A} is singing about a {N}, and has a terrible voice.\n"
     "The sound of shattering glass is heard in the distance.\n",
     0},
    {10, "{A} has just let out a very disgusting wind. \n", 0},
    {11, "{A} is attempting to convince {T} to hop in bed. \n", 0},
    {12, "{A} is smelling {T}.\n", 0},
    {13,
     "{A} has just effortlessly tossed {T} to...uhm...\n"
     "Sheepar!\n",
     10},
    {14, "{A} is attempting to remove {T} from the woods.  (what woods?)\n", 0},
    {15,
     "{A} is trying to stuff {T} into the microwave...and fiddling with the buttons...\n"
     "I'd get worried if I were you! \n",
     0},
    {16,
     "{A} has just reported {T} to the police...not the ordinary police...mind you\n"
     "SUDDENLY\n"
     "A wild gang of policemen wearing clown suits and fish netting show upand beat  the stuffing out of {T}\n"
     "{T} looks like a bloody pulp...or blood pudding...speaking of which goes well with roast bandicoot.\n",
     1800},
    {17,
     "{A} has just stuffed a worm...with a hook into\n"
     "your mouth...you have been     CAUGHT!\n",
     0},
    {18, "{A} just shot {T}\n", 0},
    {19, "{A} has just rolled {T} into a ball...and is bouncing {P} off the walls.\n", 0},
};

// An action's text with its placeholders filled in.
inline std::string FillAction(std::string_view text, std::string_view actor, int target_row, int noun_row) {
  const Who& who = kWho.at(static_cast<std::size_t>(target_row));
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
      switch (text[i + 1]) {
        case 'A': out += actor; break;
        case 'T': out += who.name; break;
        case 'S': out += who.subject; break;
        case 'P': out += who.possessive; break;
        case 'N': out += Noun(noun_row); break;
        case 'V': out += target_row == 1 ? " appear" : " appears"; break;
        default: ADD_FAILURE() << "unknown placeholder"; break;
      }
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The noun row action `number` draws when its target was drawn at `ms`: the
// noun draws of actions 1 and 9 reseed in the same hundredth; the others draw
// no noun (0).
inline int ActionNounRow(int number, std::uint32_t ms) {
  if (number == 1) return DrawsAt(ms).Next(21, 20);
  if (number == 9) return DrawsAt(ms).Next(20);
  return 0;
}

}  // namespace morv::test
