// The scenes' lines as the tests know them: one copy, read by the scene tests
// and by the model of whole runs. A line changed in a scene is changed here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace morv::test {

// The text up to its first line end.
inline std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find('\n'))); }
// The last line of a text that ends in a line end, without it.
inline std::string LastLine(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  const std::size_t end = text.rfind('\n');
  return std::string(end == std::string_view::npos ? text : text.substr(end + 1));
}

// Pete's six moves, by the draw that picks them; the drawn noun follows.
inline constexpr std::array<std::string_view, 6> kPeteMoves = {
    "PETE SCREAMS OUT OF THE NEARBY ", "PETE FALLS OUT OF THE NEARBY ", "PETE STAGGERS OUT OF THE NEARBY ",
    "PETE RUNS OUT OF THE NEARBY ",    "PETE FINDS HIS STASH IN A ",    "PETE STICKS A NEEDLE IN A NEARBY ",
};
// Pete's question after a move, now and then.
inline constexpr std::string_view kPeteSparesDrugs = "PETE: DRUGS CAN YOU SPARE ANY DRUGS?\n";

// The old man's two lines and the prompt that reads nothing.
inline constexpr std::string_view kOldMan =
    "OLD MAN WHO SAYS \"BENNY\" ALOT: GODDAMNIT WHO PUT CRACK IN MY PIPE? BENNY GET\n"
    "YOUR HAND OUT OF MY ASS IT HURTS\n"
    "> ";
// What opens Ralph's line after the old man; a Verns row follows.
inline constexpr std::string_view kRalphSays = "Ralph The Wonder Llama: ";

// Stan's scolding, around the user's name.
inline constexpr std::string_view kStanBeforeName = "STAN (HE WHO LIVES WITH A DUCK): ";
inline constexpr std::string_view kStanAfterName =
    " yOu'rE a bAD BAD Bad baD kIttY!...yOu sTUFFed A bADger uP yoUr NOsE!  You wILl bE pUNiShed\n";

// Pete's own question, and its prompt.
inline constexpr std::string_view kPeteAsks = "Pete: D-d-do yoOou lIike dRrrUuGgs?\n> ";

// The portal's room, for the user `name`, and its prompt.
inline std::string Room(std::string_view name) {
  return std::string(name) +
         " you have been thrust through a portal of insanity.  You appear to have\n"
         "lost your feet somewhere between here and Villahermosa.  You have a small\n"
         "furry animal clinging to your lower appendages with a bear trap.\n"
         "You are standing in a moldy green mist, you smell a bandicoot approaching.\n"
         "There is an exit to the left, and a big guy named Ernie carrying a steamroller\n"
         "smoking a small human specimen in a large crackpipe.  He eagerly eyes you with\n"
         "drool dripping from both ears.  What do you want to do?\n"
         "> ";
}
// How every way through the portal ends.
inline constexpr std::string_view kPortalEnding =
    "oh nevermind...the authors of this program got bored...and decided to deep six\n"
    "this one.\n"
    "\n"
    "There should be no further interruptions. \n";

}  // namespace morv::test
