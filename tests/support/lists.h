// The game's built-in lists as the tests know them: one copy, written out as
// they stand, that every test checks against. A text changed in the game is
// changed here once.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morv::test {

// Targets rows 1..10: Name, Subject, Possessive (row 0 stands empty).
struct Who {
  std::string_view name, subject, possessive;
};
constexpr std::array<Who, 11> kWho = {{
    {"", "", ""},
    {"YOU", "YOU", "YOUR"},
    {"MORV", "HE", "HIS"},
    {"ED", "HE", "HIS"},
    {"KITE MAN", "HE", "HIS"},
    {"JEB", "HE", "HIS"},
    {"ETHEL", "SHE", "HER"},
    {"RALPH", "HE", "HIS"},
    {"SANTA", "HE", "HIS"},
    {"NORMAN", "HE", "HIS"},
    {"\"GOD\"", "IT", "ITS"},
}};

// Nouns rows 1..20; row 0 of the Noun reads "IT".
constexpr std::array<std::string_view, 21> kNoun = {
    "IT",
    "KITTY",
    "CAN",
    "ROCK",
    "FROG",
    "AIRPLANE",
    "FISH",
    "ATTACHED RABBIT HEAD",
    "NORMAN",
    "RELIGION LIKE GLOMPHIDIOUS",
    "LUMP OF UNATTENDED PAKISTANI CLAY",
    "SPLEEN BEAN",
    "MORV",
    "BANDICOOTS",
    "CLOWN OF MORV",
    "KITTY LITTER",
    "VINYL BED SHEETING",
    "SMALL BALD TATTOOED ASIAN BOY",
    "CHICKEN",
    "PLASTIC SPOON",
    "AIRPLANE",
};
constexpr std::array<std::string_view, 21> kModifier = {
    "",
    "BIG",
    "COVERED IN",
    "UGLY",
    "BLEEDING",
    "STINKING",
    "SMALL",
    "NO",
    "NASTY",
    "LIKE A CANTALOPE",
    "RESEMBLING A",
    "SIMPLE MINDED",
    "BLUE",
    "NASTY LITTLE",
    "DISEASE INFESTED",
    "MIGHT BE A DUMB",
    "ANAL RETENTIVE",
    "TESTING THE NEIGHBORING",
    "WITH A",
    "POWDER BABY",
    "EXPOSE ALL OF THE",
};

// Ed's two halves, rows 1..5 (row 0 stands empty).
constexpr std::array<std::string_view, 6> kEdFirst = {"", "MOOFUM", "PEE", "BRA", "SHEEP", "!XO"};
constexpr std::array<std::string_view, 6> kEdSecond = {"", "ICK", "DERF", "ICKY-ICKY SHEEPAR", "ARF",
                                                       "ARRRRRRRRRR <LIKE A PIRATE>"};

// The canned answers 0..10 to a closing "?"; 8 to 10 go on with a verb.
constexpr std::array<std::string_view, 11> kAnswer = {
    "HUH?",    "YES",          "NO", "OCCASSIONALY", "ONLY ON TUESDAY..ER...", "PETE!", "I MIGHT",
    "THATS STUPID", "(C) ACTUALLY HELPED THE PUPPY TO", "I SUDDENLY WANT TO", "WHAT IS ",
};

// The actors 0..6 of a random character action.
constexpr std::array<std::string_view, 7> kActor = {
    "ETHEL", "MORV", "SANTA", "JEB", "\"GOD\"", "ED", "RALPH THE WONDER LLAMA",
};

// The twenty command words of the default "actions" file, in row order.
constexpr std::array<std::string_view, 20> kCommandWords = {
    "beat",  "kick",  "slap", "dose",   "amputate", "eat",    "molest", "levitate", "sing",   "fart",
    "sleep", "smell", "hurl", "remove", "put",      "report", "fish",   "hunt",     "bounce", "stuff",
};

// What every save writes to "fecalmatter.dmp", whole.
constexpr std::string_view kDumpText = "SHITPOOPDOODOOFECESKAKA#2FERTILIZER\r\n";

inline std::string Noun(int row) { return std::string(kNoun.at(static_cast<std::size_t>(row))); }
inline std::string Modifier(int row) { return std::string(kModifier.at(static_cast<std::size_t>(row))); }
inline std::string NameOf(int row) { return std::string(kWho.at(static_cast<std::size_t>(row)).name); }
inline std::string EdFirst(int row) { return std::string(kEdFirst.at(static_cast<std::size_t>(row))); }
inline std::string EdSecond(int row) { return std::string(kEdSecond.at(static_cast<std::size_t>(row))); }
inline std::string Actor(int n) { return std::string(kActor.at(static_cast<std::size_t>(n))); }

// The twenty command words as the rows of an "actions" file.
inline std::vector<std::string> ActionWords() { return {kCommandWords.begin(), kCommandWords.end()}; }

// The jibe a line ending in "!" draws from the target.
inline std::string Jibe(std::string_view target) {
  return std::string(target) + ": noT enoUgh FibEr iN yOUr diet, eh?\n";
}

// The reply to a closing "?" with one of the answers 0..7 (those with no further pieces).
inline std::string Answer(std::string_view target, int n) {
  return std::string(target) + ": " + std::string(kAnswer.at(static_cast<std::size_t>(n))) + "...\n";
}

}  // namespace morv::test
