/*
 * Puts the built-in word tables into the game state and looks up a name, noun or modifier by row.
 * The fills for nouns and targets refer the state to static tables, while the one for the Ed words
 * sets its rows one at a time. The lookups read what the state holds at that moment, so they
 * follow a row that was written over until the next fill.
 */
#include "words/state.h"

namespace morv {

std::string_view TargetName(const State& st, int row) {
  if (row == 0) return st.bird[19];
  return st.targets[row].name;
}

std::string_view NounOf(const State& st, int row) {
  if (row == 0) return st.targets[10].subject;
  return st.nouns[row].noun;
}

// Takes the row as it is: 0 gets no substitute here, unlike in NounOf.
std::string_view ModifierOf(const State& st, int row) { return st.nouns[row].modifier; }

void FillNouns(State& st) {
  // The fill runs after every analysed line: the rows refer to the built-in
  // pairs again, whatever was written into them since.
  static constexpr decltype(st.nouns)::List kNouns = {{
      {"KITTY", "BIG"},
      {"CAN", "COVERED IN"},
      {"ROCK", "UGLY"},
      {"FROG", "BLEEDING"},
      {"AIRPLANE", "STINKING"},
      {"FISH", "SMALL"},
      {"ATTACHED RABBIT HEAD", "NO"},
      {"NORMAN", "NASTY"},
      {"RELIGION LIKE GLOMPHIDIOUS", "LIKE A CANTALOPE"},
      {"LUMP OF UNATTENDED PAKISTANI CLAY", "RESEMBLING A"},
      {"SPLEEN BEAN", "SIMPLE MINDED"},
      {"MORV", "BLUE"},
      {"BANDICOOTS", "NASTY LITTLE"},
      {"CLOWN OF MORV", "DISEASE INFESTED"},
      {"KITTY LITTER", "MIGHT BE A DUMB"},
      {"VINYL BED SHEETING", "ANAL RETENTIVE"},
      {"SMALL BALD TATTOOED ASIAN BOY", "TESTING THE NEIGHBORING"},
      {"CHICKEN", "WITH A"},
      {"PLASTIC SPOON", "POWDER BABY"},
      {"AIRPLANE", "EXPOSE ALL OF THE"},
  }};
  // kNouns is static, so the rows can go on referring to it after the return.
  st.nouns.Refer(kNouns);
}

void FillEdWords(State& st) {
  static constexpr std::array<std::string_view, 5> kSecond = {"ICK", "DERF", "ICKY-ICKY SHEEPAR", "ARF",
                                                             "ARRRRRRRRRR <LIKE A PIRATE>"};
  static constexpr std::array<std::string_view, 5> kFirst = {"MOOFUM", "PEE", "BRA", "SHEEP", "!XO"};
  // Rows count from 1, the arrays from 0: row 1 takes "ICK", row 5 the pirate.
  for (int row = 1; row <= 5; ++row) st.ed_second.Set(row, kSecond[static_cast<std::size_t>(row - 1)]);
  for (int row = 1; row <= 5; ++row) st.ed_first.Set(row, kFirst[static_cast<std::size_t>(row - 1)]);
}

void FillTargets(State& st) {
  // Every row reads as the built-in one again, whatever was written into it.
  static constexpr decltype(st.targets)::List kTargets = {{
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
  // This also restores the subject that NounOf gives for row 0.
  st.targets.Refer(kTargets);
}

}  // namespace morv
