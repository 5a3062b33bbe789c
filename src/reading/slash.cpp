// Slash commands: "/" and a word of Actions runs that row's dialogue, which asks
// a question or two (no prompt) and tells a short story around the answers.
// "/list" shows the command words.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/console.h"
#include "reading/reading.h"

namespace morv {
namespace {

// One step of a dialogue: a literal piece said, one of the two answers, a line
// end, or a read of an answer at wherever the cursor stands. The character
// actions tell theirs in the same words (cast/actions.cpp).
enum class Op : std::uint8_t { kSay, kFirst, kSecond, kEnd, kReadFirst, kReadSecond };

struct Step {
  Op op;
  std::string_view text{};
};

constexpr Step Say(std::string_view text) { return {Op::kSay, text}; }
constexpr Step First{Op::kFirst};
constexpr Step Second{Op::kSecond};
constexpr Step End{Op::kEnd};
constexpr Step ReadFirst{Op::kReadFirst};
constexpr Step ReadSecond{Op::kReadSecond};

// The dialogues as they are told, one array per command row. Pieces are kept
// as they are written, double spaces and missing spaces included. Rows 14, 15,
// 19 and 20 end without a line end: what comes next continues the line.
constexpr Step kBeat[] = {
    Say("and who do you wish to beat?"), End, ReadFirst,
    Say("and with what do you wish to beat "), First, Say(" silly with?"), End, ReadSecond,
    Say("You are beating "), First, Say(" very senseless with a "), Second, Say(". "), End,
    First, Say(" looks very confused."), End,
};
constexpr Step kKick[] = {
    Say("and who do you wish to kick?"), End, ReadFirst,
    Say("and where do you wish to kick "), First, Say("?"), End, ReadSecond,
    Say("You are kicking the crap out of "), First, Say(", "), Say(" right in the "), Second, Say(". "), End,
    First, Say(" looks hurt and is holding his "), Second, Say(" very tenderly."), End,
};
constexpr Step kSlap[] = {
    Say("and who do you wish to slap?"), End, ReadFirst,
    End,
    Say("how many times?"), End, ReadSecond,
    Say("You are slapping "), First, Say(" "), Second, Say(" times, very cruely. "), First,
    Say(" looks very swollen. "), End,
};
constexpr Step kAmputate[] = {
    Say("and who do you wish to amputate a part of?"), End, ReadFirst,
    Say("and which part of "), First, Say(" do you wish to amputate?"), End, ReadSecond,
    End,
    Say("You have now amputated "), First, Say("'s "), Second, End,
};
constexpr Step kEat[] = {
    Say("and what do you wish to eat?"), End, ReadFirst,
    Say("and what do you wish to eat "), First, Say(" with? "), End, ReadSecond,
    Say("You are eating "), First, Say(" with  "), Second, End,
    First, Say(" is very tasty, and goes well with roast Bandicoot."), End,
};
constexpr Step kMolest[] = {
    Say("and who do you wish to molest?"), End, ReadFirst,
    Say("You are molesting "), First, End,
    First, Say(" feels very cheap and used."), End,
};
constexpr Step kLevitate[] = {
    Say("and where do you wish to levitate?"), End, ReadFirst,
    Say("You are levitating to the "), First, End,
    Say("and what are we on? "), Say(" Who do you think you are...BLORTIMUS!!?"), End,
};
constexpr Step kSing[] = {
    Say("and what do you wish to sing?"), End, ReadFirst,
    Say("and who do you wish to sing to?"), End, ReadSecond,
    Say("What a pretty voice you don't have."), End,
    Say("You are singing "), First, Say(". very poorly to  "), Second, End,
    Second, Say(" is in pain."), End,
};
constexpr Step kFart[] = {
    Say("and who do you wish to fart in general the direction of?"), End, ReadFirst,
    End,
    Say("You are letting out a very disgusting wind in the direction of "), First, End,
    First, Say(" has turned green and is dialing the number for the poison center. "), End,
    First, Say(" looks very sick."), End,
};
constexpr Step kSleep[] = {
    Say("and who do you wish to sleep with?"), End, ReadFirst,
    Say("and where do you wish to sleep?"), End, ReadSecond,
    Say("You are sleeping with "), First, Say(",  on "), Second, End,
    First, Say(" is complaining of having a headache...you'll get none today!"), End,
};
constexpr Step kSmell[] = {
    Say("who or what do you wish to smell?"), End, ReadFirst,
    Say("You are smelling "), First, Say(" as if "), First, Say(" had passed some gas."), End,
    First, Say(" smells like a wet badger on a windy Friday evening."), End,
};
constexpr Step kHurl[] = {
    Say("who or what do you wish to hurl?"), End, ReadFirst,
    Say("where do you wish to hurl "), First, Say("?"), End, ReadSecond,
    Say("You are hurling "), First, Say(" effortlessly "), Second, End,
    First, Say(" flies through the air, and lands in the garbage can outside of the "),
    Say(" Cleveland energy conservation building, next to a balding old man who"), End,
    Say(" is calling you \"Benny\"."), End,
};
constexpr Step kRemove[] = {
    Say("who or what do you wish to remove?"), End, ReadFirst,
    Say("and with what do you wish to remove "), First, Say("with?"), End, ReadSecond,
    Say("You are removing "), First, Say(" with a "), Second, End,
    First, Say(" looks very removed."),
};
constexpr Step kPut[] = {
    Say("who or what do you wish to put somewhere?"), End, ReadFirst,
    Say("and where do you wish to put "), End,
    First, Say("?"), End, ReadSecond,
    Say("You are putting "), First, Second, End,
    First, Say(" looks very placed."),
};
constexpr Step kReport[] = {
    Say("who do you wish to report?"), End, ReadFirst,
    Say("You are reporting "), First, Say(" to 911."), End,
    Say("A wild gang of policemen wearing clown suits and fish netting show up and beat "), End,
    Say("the stuffing out of "), First, Say("."), End,
    First, Say(" looks like a bloody pulp...or blood pudding...speaking of "),
    Say("which goes well with roast bandicoot."), End,
};
constexpr Step kFish[] = {
    Say("and what do you wish to fish for...FISH PERHAPS?"), End, ReadFirst,
    Say("and where do you wish to fish?  (no you don't beat your fish)"), End, ReadSecond,
    Say("You are FISHING...(not BEATING MIND YOU!)...anyway...you are fishing"), Say("for "), First, End,
    Say(" in the "), End,
    Second, End,
    First, Say(" looks very caught...(NOT BEATEN to a pulp)...just caught..."), End,
};
constexpr Step kHunt[] = {
    Say("and who do you wish to hunt?"), End, ReadFirst,
    Say("and where do you wish to hunt?"), End, ReadSecond,
    Say("You are hunting "), First, Say(" not fishing...do you have a license?...oh nevermind. "), End,
    Say(" You have slain many "), First, Say("s, in "), Second, End,
};
constexpr Step kBounce[] = {
    Say("who or what do you wish to bounce?"), End, ReadFirst,
    Say("You are bouncing "), First, Say(" <boing><boing><boing><boing><boing> "), End,
    First, Say(" looks very bounced."),
};
constexpr Step kStuff[] = {
    Say("who or what do you wish to stuff?"), End, ReadFirst,
    // The answer is typed right after the question mark.
    Say("and where do you wish to stuff "), First, Say("?"), ReadSecond,
    Say("You are stuffing "), First, End,
    Second, End,
    First, Say(" looks very stuffed."),
};

constexpr int kDoseRow = 4;

// Row k of Actions calls entry k; the dose (row 4) reads a number and is told
// by DoseDialogue instead.
constexpr std::array<std::span<const Step>, 21> kDialogues = {{
    {}, kBeat, kKick, kSlap, {}, kAmputate, kEat, kMolest, kLevitate, kSing, kFart,
    kSleep, kSmell, kHurl, kRemove, kPut, kReport, kFish, kHunt, kBounce, kStuff,
}};

void RunScript(Device& d, std::span<const Step> script) {
  Console& con = d.con;
  Str255 first;
  Str255 second;
  for (const Step& step : script) {
    switch (step.op) {
      case Op::kSay: con.Write(step.text); break;
      case Op::kFirst: con.Write(first); break;
      case Op::kSecond: con.Write(second); break;
      case Op::kEnd: con.WriteLine(); break;
      case Op::kReadFirst: con.ReadLine(first); break;
      case Op::kReadSecond: con.ReadLine(second); break;
    }
  }
}

void DoseDialogue(Device& d) {
  State& st = d.st;
  Console& con = d.con;
  Str255 first;
  con.WriteLine("and in whose mouth do you wish to stuff a tab of acid into?");
  con.ReadLine(first);

  // Anyone can answer this with a word; the question is simply asked again.
  static constexpr std::string_view kHowMany = "how many hits? (numerical input only please)";
  con.WriteLine(kHowMany);
  std::optional<std::int16_t> read = con.ReadNumber();
  while (!read) {
    con.WriteLine(kHowMany);
    read = con.ReadNumber();
  }
  const std::int16_t hits = *read;

  con.AcidFlash(2, 8);

  if (first == "myself") first = "my own";
  if (first == "my own") {
    st.dose_count = hits;  // the count is replaced, not added to
    first = "yourself";
  }
  con.Write("You are doseing ");
  con.Write(first);
  con.Write(" very senseless with ");
  con.WriteNumber(hits);
  con.Write(" hits of ");
  con.Write("acid...woah...");
  if (first == "yourself") first = "you";
  con.WriteLine(first);
  if (first == "you") {
    con.Write("look");
    con.Write(" extremely confused, and ");
    con.Write("you are");
    con.WriteLine(" chasing kitties with a mallet.");
  } else {
    con.Write("looks");
    con.Write(" extremely confused, and ");
    con.Write("is");
    con.WriteLine(" chasing kitties with a mallet.");
  }
}

void RunDialogue(Device& d, int row) {
  if (row == kDoseRow) {
    DoseDialogue(d);
  } else {
    RunScript(d, kDialogues[static_cast<std::size_t>(row)]);
  }
  d.st.input_line.Clear();
}

}  // namespace

void SlashCommandLine(Device& d) {
  State& st = d.st;
  Str255 command_word;

  // The parse walks the line as typed, even after dialogue 1 has emptied InputLine.
  const Str255 line = st.input_line;
  const std::size_t n = line.size();
  for (std::size_t p = 2; p <= n; ++p) {
    const char c = line.At1(p);
    command_word.Append(c);
    if (c == ' ') command_word.Clear();
    // Row 1 is looked at after every character, so it runs once for every
    // word that begins with it.
    if (command_word == st.actions[1]) RunDialogue(d, 1);
  }
  // The other rows see only the last word; every row that matches runs.
  for (int row = 2; row <= 20; ++row) {
    if (command_word == st.actions[row]) RunDialogue(d, row);
  }

  if (st.input_line == "/list") {
    for (int row = 1; row <= 20; ++row) d.con.WriteLine(st.actions[row]);
    st.input_line.Clear();
  }
}

}  // namespace morv
