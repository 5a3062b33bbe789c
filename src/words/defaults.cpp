/*
 * Holds the starting word files as tables in the program and makes the text of each on request.
 * kFiles joins every table to its catalog name, and a check at compile time holds names, order and
 * row counts to kEditableWordFiles, so a table and its catalog entry must change together. Callers
 * get views of the static tables through DefaultWordFiles, and Text builds a new string from one
 * of them.
 */
#include "words/defaults.h"

#include <array>

#include "words/catalog.h"
#include "words/wordfiles.h"

namespace morv {
namespace {

// Count the strings after an edit: with fewer than 40 the array still compiles, its last rows
// empty, and the check below sees only the size of 40. One too many does not compile.
constexpr std::array<std::string_view, 40> kMemory = {
    "I have a llama in my pocket",
    "who stapled these papers to the guard?",
    "PETE ATE MY SOCKS AGAIN",
    "the bandicoots are coming",
    "is this the palace of Glomphidious?",
    "my feet are somewhere near Villahermosa",
    "Ed says moofum",
    "please do not lick the portal",
    "Ralph wants his cantaloupe back",
    "I smell a wet badger",
    "where did I leave my personality",
    "Ethel is knitting a steamroller",
    "the duck knows what you did",
    "Kite Man flew into the microwave",
    "Santa owes me five dollars",
    "Norman is not a real name",
    "somebody put crack in the old man's pipe",
    "Jeb found a spleen bean",
    "I am the Porcupine King",
    "Stan lives with a duck",
    "there is a clown of Morv in the closet",
    "the kitty litter is talking to me",
    "do not feed the llama after midnight",
    "I traded my legs for a plastic spoon",
    "vinyl bed sheeting is the future",
    "Benny get your hand out of there",
    "Morv is the god of insanity and also of cheese",
    "a small furry animal is clinging to my leg",
    "the walls are bouncing again",
    "I think Ernie wants my car",
    "what is a bandicoot anyway",
    "never trust a singing frog",
    "the attached rabbit head is mine",
    "it tastes like roast bandicoot",
    "my spoon is bleeding",
    "SHEEPAR",
    "who said that?",
    "Pete is holding up a sign again",
    "levitating is harder than it looks",
    "this communication device smells funny",
};

// A comma lost between two words joins them into one row and leaves an empty one at the end,
// without an error.
constexpr std::array<std::string_view, 20> kActions = {
    "beat", "kick", "slap",  "dose", "amputate", "eat",    "molest", "levitate", "sing",   "fart",
    "sleep", "smell", "hurl", "remove", "put",    "report", "fish",   "hunt",     "bounce", "stuff",
};

constexpr std::array<std::string_view, 20> kMaggot = {
    "WHAT",         "HAVE YOU EVER", "WHY DOES",       "I THINK",     "SOMETIMES",
    "OH NO",        "BLORTIMUS",     "THE DUCK",       "PETE",        "MY LLAMA",
    "NOBODY",       "TOMORROW",      "IN CLEVELAND",   "YESTERDAY",   "THE OLD MAN",
    "SHEEPAR",      "ETHEL",         "THE BANDICOOTS", "A CLOWN",     "UNCLE BENNY",
};

// 21 rows where the other short lists have 20, as the catalog has it for this file.
constexpr std::array<std::string_view, 21> kBird = {
    "YES",   "NO",     "WHAT",   "WHY",    "HELLO", "HI",     "OK",
    "DUCK",  "LLAMA",  "BANANA", "KITTY",  "MORV",  "PETE",   "ED",
    "ACID",  "SPAM",   "CHEESE", "BOB",    "BENNY", "FISH",   "HUH",
};

constexpr std::array<std::string_view, 20> kNord = {
    "SECRETLY", "ALWAYS",     "NEVER",    "REALLY",    "SLOWLY",    "LOUDLY",     "SOMETIMES",
    "QUIETLY",  "PROUDLY",    "SADLY",    "HAPPILY",   "ACCIDENTALLY", "GENTLY",  "OFTEN",
    "BRAVELY",  "CAREFULLY",  "WILDLY",   "POLITELY",  "BARELY",    "FURIOUSLY",
};

// One string is one row, however many words it holds.
constexpr std::array<std::string_view, 20> kVerns = {
    "EAT",        "LICK",      "SNIFF",     "JUGGLE",     "MARRY",
    "DANCE WITH", "SIT ON",    "SING TO",   "HIDE",       "TICKLE",
    "BOUNCE",     "WORSHIP",   "FEED",      "POLISH",     "BITE",
    "HUG",        "MICROWAVE", "INHALE",    "STAPLE PAPERS TO", "SELL A VOLVO TO",
};

// Sized by the catalog: one more editable file there leaves a last element without a name here,
// which the check refuses until its table is added.
constexpr std::array<DefaultWordFile, kEditableWordFiles.size()> kFiles = {{
    {WordFileOf(kMemoryFile).name, kMemory},
    {WordFileOf(kActionsFile).name, kActions},
    {WordFileOf(kMaggotFile).name, kMaggot},
    {WordFileOf(kBirdFile).name, kBird},
    {WordFileOf(kNordFile).name, kNord},
    {WordFileOf(kVernsFile).name, kVerns},
}};

static_assert([] {
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    // Raising the catalog's 40 rows for "memory" to 41, for example, stops the build here until
    // kMemory has 41 too. The cast is there because the catalog counts rows in an int and a span
    // in a size_t.
    if (kFiles[i].name != kEditableWordFiles[i].name ||
        kFiles[i].rows.size() != static_cast<std::size_t>(kEditableWordFiles[i].rows)) {
      return false;
    }
  }
  return true;
}(), "a default file for every word file, in its place, with its rows");

}  // namespace

// The array lives as long as the program, so the span and the rows it leads to may be kept.
std::span<const DefaultWordFile> DefaultWordFiles() { return kFiles; }

std::string DefaultWordFile::Text() const {
  std::string text;
  // The tables hold no line ends: AppendRow supplies them, after the last row as well.
  for (std::string_view row : rows) AppendRow(text, row);
  return text;
}

}  // namespace morv
