#include "words/state.h"

namespace morv {

std::string_view TargetName(const State& st, int row) {
  if (row == 0) return st.bird[19];
  return st.targets[row].name;
}

const Str255& NounOf(const State& st, int row) {
  if (row == 0) return st.targets[10].subject;
  return st.nouns[row].noun;
}

const Str255& ModifierOf(const State& st, int row) { return st.nouns[row].modifier; }

void FillNouns(State& st) {
  // The fill runs after every analysed line: the rows refer to the built-in
  // pairs again, whatever was written into them since.
  static constexpr ReferringTable<NounRow, 20>::List kNouns = {{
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
  st.nouns.Refer(kNouns);
}

void FillEdWords(State& st) {
  static constexpr std::array<std::string_view, 5> kSecond = {"ICK", "DERF", "ICKY-ICKY SHEEPAR", "ARF",
                                                             "ARRRRRRRRRR <LIKE A PIRATE>"};
  static constexpr std::array<std::string_view, 5> kFirst = {"MOOFUM", "PEE", "BRA", "SHEEP", "!XO"};
  for (int row = 1; row <= 5; ++row) st.ed_second.Set(row, kSecond[static_cast<std::size_t>(row - 1)]);
  for (int row = 1; row <= 5; ++row) st.ed_first.Set(row, kFirst[static_cast<std::size_t>(row - 1)]);
}

void FillTargets(State& st) {
  static constexpr std::array<std::array<std::string_view, 3>, 10> kTargets = {{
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
  for (int row = 1; row <= 10; ++row) {
    TargetRow* r = st.targets.Slot(row);
    const auto& t = kTargets[static_cast<std::size_t>(row - 1)];
    r->name = t[0];
    r->subject = t[1];
    r->possessive = t[2];
  }
}

}  // namespace morv
