// Slash commands: the parse of the command word, "/list", the twenty
// dialogues and the dose. The plain console echoes every line read, then "\n".
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "reading/reading.h"
#include "support/harness.h"
#include "words/state.h"

namespace morv {
namespace {

using test::Prepare;
using test::Rig;
using test::SetActions;

// One dialogue's typed input and full output. Tests that run several dialogues join the answers
// and the outputs in the order of the runs, so an entry must hold the echo of its answers and
// exactly the line ends the dialogue writes.
struct DialogueCase {
  int row;
  std::string answers;  // the lines typed, each ended by "\n"
  std::string output;   // everything the plain console shows
};

// One pair of answers for every dialogue, and what the user sees.
const std::vector<DialogueCase>& Dialogues() {
  // The entries must stay in row order without gaps, because DialogueOf finds a row by its
  // position. The texts are compared character by character, spacing included. Rows 14, 15, 19 and
  // 20 end without "\n", and the second question of row 20 leaves its line open, so the echoed
  // answer follows it directly.
  static const std::vector<DialogueCase> kCases = {
      {1, "Ralph\nspoon\n",
       "and who do you wish to beat?\nRalph\n"
       "and with what do you wish to beat Ralph silly with?\nspoon\n"
       "You are beating Ralph very senseless with a spoon. \n"
       "Ralph looks very confused.\n"},
      {2, "Ralph\nnose\n",
       "and who do you wish to kick?\nRalph\n"
       "and where do you wish to kick Ralph?\nnose\n"
       "You are kicking the crap out of Ralph,  right in the nose. \n"
       "Ralph looks hurt and is holding his nose very tenderly.\n"},
      {3, "Jeb\n7\n",
       "and who do you wish to slap?\nJeb\n"
       "\n"
       "how many times?\n7\n"
       "You are slapping Jeb 7 times, very cruely. Jeb looks very swollen. \n"},
      {4, "Ralph\n3\n",
       "and in whose mouth do you wish to stuff a tab of acid into?\nRalph\n"
       "how many hits? (numerical input only please)\n3\n"
       "You are doseing Ralph very senseless with 3 hits of acid...woah...Ralph\n"
       "looks extremely confused, and is chasing kitties with a mallet.\n"},
      {5, "Ralph\nnose\n",
       "and who do you wish to amputate a part of?\nRalph\n"
       "and which part of Ralph do you wish to amputate?\nnose\n"
       "\n"
       "You have now amputated Ralph's nose\n"},
      {6, "pie\nfork\n",
       "and what do you wish to eat?\npie\n"
       "and what do you wish to eat pie with? \nfork\n"
       "You are eating pie with  fork\n"
       "pie is very tasty, and goes well with roast Bandicoot.\n"},
      {7, "Ralph\n",
       "and who do you wish to molest?\nRalph\n"
       "You are molesting Ralph\n"
       "Ralph feels very cheap and used.\n"},
      {8, "moon\n",
       "and where do you wish to levitate?\nmoon\n"
       "You are levitating to the moon\n"
       "and what are we on?  Who do you think you are...BLORTIMUS!!?\n"},
      {9, "a song\nEthel\n",
       "and what do you wish to sing?\na song\n"
       "and who do you wish to sing to?\nEthel\n"
       "What a pretty voice you don't have.\n"
       "You are singing a song. very poorly to  Ethel\n"
       "Ethel is in pain.\n"},
      {10, "Jeb\n",
       "and who do you wish to fart in general the direction of?\nJeb\n"
       "\n"
       "You are letting out a very disgusting wind in the direction of Jeb\n"
       "Jeb has turned green and is dialing the number for the poison center. \n"
       "Jeb looks very sick.\n"},
      {11, "Ethel\nthe couch\n",
       "and who do you wish to sleep with?\nEthel\n"
       "and where do you wish to sleep?\nthe couch\n"
       "You are sleeping with Ethel,  on the couch\n"
       "Ethel is complaining of having a headache...you'll get none today!\n"},
      {12, "Ed\n",
       "who or what do you wish to smell?\nEd\n"
       "You are smelling Ed as if Ed had passed some gas.\n"
       "Ed smells like a wet badger on a windy Friday evening.\n"},
      {13, "a rock\nfar\n",
       "who or what do you wish to hurl?\na rock\n"
       "where do you wish to hurl a rock?\nfar\n"
       "You are hurling a rock effortlessly far\n"
       "a rock flies through the air, and lands in the garbage can outside of the  Cleveland energy "
       "conservation building, next to a balding old man who\n"
       " is calling you \"Benny\".\n"},
      {14, "Morv\ntweezers\n",
       "who or what do you wish to remove?\nMorv\n"
       "and with what do you wish to remove Morvwith?\ntweezers\n"
       "You are removing Morv with a tweezers\n"
       "Morv looks very removed."},
      {15, "the cat\naway\n",
       "who or what do you wish to put somewhere?\nthe cat\n"
       "and where do you wish to put \n"
       "the cat?\naway\n"
       "You are putting the cataway\n"
       "the cat looks very placed."},
      {16, "Stan\n",
       "who do you wish to report?\nStan\n"
       "You are reporting Stan to 911.\n"
       "A wild gang of policemen wearing clown suits and fish netting show up and beat \n"
       "the stuffing out of Stan.\n"
       "Stan looks like a bloody pulp...or blood pudding...speaking of which goes well with roast "
       "bandicoot.\n"},
      {17, "trout\nthe lake\n",
       "and what do you wish to fish for...FISH PERHAPS?\ntrout\n"
       "and where do you wish to fish?  (no you don't beat your fish)\nthe lake\n"
       "You are FISHING...(not BEATING MIND YOU!)...anyway...you are fishingfor trout\n"
       " in the \n"
       "the lake\n"
       "trout looks very caught...(NOT BEATEN to a pulp)...just caught...\n"},
      {18, "llama\nPeru\n",
       "and who do you wish to hunt?\nllama\n"
       "and where do you wish to hunt?\nPeru\n"
       "You are hunting llama not fishing...do you have a license?...oh nevermind. \n"
       " You have slain many llamas, in Peru\n"},
      {19, "Pete\n",
       "who or what do you wish to bounce?\nPete\n"
       "You are bouncing Pete <boing><boing><boing><boing><boing> \n"
       "Pete looks very bounced."},
      {20, "Kite Man\na box\n",
       "who or what do you wish to stuff?\nKite Man\n"
       "and where do you wish to stuff Kite Man?a box\n"
       "You are stuffing Kite Man\n"
       "a box\n"
       "Kite Man looks very stuffed."},
  };
  return kCases;
}

// Rows count from 1 and the vector from 0. A row outside 1 to 20 makes at() throw; row 0 does too,
// since -1 becomes a huge std::size_t.
const DialogueCase& DialogueOf(int row) { return Dialogues().at(static_cast<std::size_t>(row - 1)); }

TEST(SlashCommands, EveryDialogueTellsItsStory) {
  // This checks the size alone. An entry in the wrong place would pass here and give the parse
  // tests below the wrong dialogue.
  ASSERT_EQ(Dialogues().size(), 20U);
  for (const auto& c : Dialogues()) {
    SCOPED_TRACE("dialogue " + std::to_string(c.row));
    // A line after the answers shows that the dialogue read exactly its own.
    Rig rig(c.answers + "after\n");
    State& st = rig.st();
    SetActions(st);
    // The count starts at a value other than 0, so both a reset and a stored number would show.
    // Dialogue 4 gives Ralph 3 hits, and the count must still be 2 because the user took none.
    st.dose_count = 2;
    // ActionWords counts from 0, so row 1 takes its first word.
    st.input_line = "/" + test::ActionWords()[static_cast<std::size_t>(c.row - 1)];

    SlashCommands(rig.d());

    EXPECT_EQ(rig.Output(), c.output);
    EXPECT_EQ(st.input_line, "");
    EXPECT_EQ(st.dose_count, 2);
    Str255 next;
    rig.con().ReadLine(next);
    EXPECT_EQ(next, "after");
  }
}

// The four dialogues whose last text has no line end leave the cursor behind their full stop. A
// write after them must land on the same screen row, directly after that stop, hence ".!" as the
// row's last two characters.
TEST(SlashCommands, OpenLinesAreContinuedByTheNextWrite) {
  for (int row : {14, 15, 19, 20}) {
    SCOPED_TRACE("dialogue " + std::to_string(row));
    Rig rig(DialogueOf(row).answers);
    SetActions(rig.st());
    rig.st().input_line = "/" + test::ActionWords()[static_cast<std::size_t>(row - 1)];
    SlashCommands(rig.d());
    // The row is noted before the write, since a line end sent by the dialogue would already have
    // moved the cursor down.
    const int screen_row = rig.screen().row();
    rig.con().Write("!");
    EXPECT_EQ(rig.screen().row(), screen_row);
    const std::string text = rig.screen().RowText(screen_row);
    EXPECT_EQ(text.substr(text.size() - 2), ".!");
  }
}

// Row 1 is compared after every character, so "/beating" runs it at the "t" and "/beat beat" runs
// it twice. The other rows are compared once, in row order, with the last word of the line:
// "/please kick" runs row 2, "/kick me" runs nothing, and a word held by rows 2, 3 and 9 runs all
// three. Case counts, and the slash must be the first character.
TEST(SlashCommands, ParseOfTheCommandWord) {
  struct Case {
    std::map<int, std::string> actions;  // rows that differ from the usual twenty verbs
    std::string line;
    std::vector<int> runs;  // the dialogues that run, in order
  };
  // Empty rows follow from the same rules. A space empties the current word, so an empty row 5
  // answers "/kick ", and an empty row 1 runs at both spaces of "/a b c". With "/" alone no
  // character follows the slash, so row 1 isn't compared at all, while an empty row 5 still
  // matches at the end.
  const std::vector<Case> cases = {
      {{}, "/kick", {2}},
      {{}, "/please kick", {2}},
      {{}, "/kick me", {}},
      {{}, "/kick ", {}},
      {{}, "/Kick", {}},
      {{}, "/beating", {1}},
      {{}, "/beat beat", {1, 1}},
      {{}, "/beat kick", {1, 2}},
      {{}, "/beat/kick", {1}},
      {{}, "/kickbeat", {}},
      {{}, "/stuff", {20}},
      {{}, "/dose", {4}},
      {{}, "kick", {}},
      {{}, " /kick", {}},
      {{}, "", {}},
      {{}, "/", {}},
      {{}, "/LIST", {}},
      {{}, "/list ", {}},
      {{{5, ""}}, "/", {5}},
      {{{5, ""}}, "/kick ", {5}},
      {{{5, ""}}, "/kick", {2}},
      {{{1, ""}}, "/a b c", {1, 1}},
      {{{1, ""}}, "/", {}},
      {{{2, "beat"}}, "/beat", {1, 2}},
      {{{3, "kick"}, {9, "kick"}}, "/kick", {2, 3, 9}},
      {{{7, "list"}}, "/list", {7}},
      {{{3, "slap it"}}, "/slap it", {}},
      {{{2, "Kick"}}, "/kick", {}},
      {{{2, "Kick"}}, "/Kick", {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    std::string input;
    std::string expected;
    // Input and expected output are joined from the same list of runs, so a dialogue that runs too
    // often, too seldom or out of order changes the text. For "/beat kick" that is dialogue 1,
    // then dialogue 2.
    for (int row : c.runs) {
      input += DialogueOf(row).answers;
      expected += DialogueOf(row).output;
    }
    Rig rig(input);
    State& st = rig.st();
    SetActions(st, c.actions);
    st.input_line = c.line;

    SlashCommands(rig.d());

    EXPECT_EQ(rig.Output(), expected);
    // One dialogue is enough to empty the line. If none ran, the line must come back unchanged.
    EXPECT_EQ(st.input_line, c.runs.empty() ? c.line : "");
  }
}

// An empty row is written as an empty line and not skipped, so the list has twenty lines whatever
// the rows hold. Here row 6 leaves the gap between "amputate" and "molest".
TEST(SlashCommands, ListWritesTheTwentyCommandWords) {
  Rig rig;
  State& st = rig.st();
  SetActions(st, {{6, ""}});
  st.input_line = "/list";

  SlashCommands(rig.d());

  EXPECT_EQ(rig.Output(),
            "beat\nkick\nslap\ndose\namputate\n\nmolest\nlevitate\nsing\nfart\n"
            "sleep\nsmell\nhurl\nremove\nput\nreport\nfish\nhunt\nbounce\nstuff\n");
  // Listing counts as a command that ran, so it empties the line as a dialogue does.
  EXPECT_EQ(st.input_line, "");
}

// The analysis keeps its own upper-cased copies of the word, in the control word and in memory row
// 21. Both must survive the command, which empties only the input line.
TEST(SlashCommands, RunFromLineAnalysisEmptiesTheLine) {
  Rig rig(DialogueOf(2).answers);
  State& st = rig.st();
  FillTargets(st);
  SetActions(st);
  st.input_line = "/kick";

  AnalyseLine(rig.d());

  EXPECT_EQ(rig.Output(), DialogueOf(2).output);
  EXPECT_EQ(st.input_line, "");
  EXPECT_EQ(st.control_word, "/KICK");
  EXPECT_EQ(st.memory[21], "/KICK");
}

// The first answer decides two things separately. "myself" and "my own" store the hits in the
// user's dose count and tell the story to "you". "yourself" and "you" get the same kind of story
// but leave the count at 2. The match is exact, so "Myself" is treated as the name of someone
// else, told in the third person and not counted.
TEST(SlashCommands, DoseAnswers) {
  const std::string question = "how many hits? (numerical input only please)\n";
  const std::string look_you = "look extremely confused, and you are chasing kitties with a mallet.";
  const std::string looks_is = "looks extremely confused, and is chasing kitties with a mallet.";
  struct Case {
    std::string first;
    std::string hits_typed;   // the lines typed for the hits, as echoed
    int lines_read;           // lines taken, the first answer included
    std::int16_t dose_after;  // DoseCount starts at 2
    std::string story;        // the first line after the flash
    std::string look;
  };
  // The number is the first word of the line: "  7 please" gives 7. It is stored in 16 bits, so
  // 70000 becomes 70000 - 65536 = 4464, and neither 21 nor -3 is held back by a range. A word that
  // is no number, or one too large like 99999999999, brings the question again.
  const std::vector<Case> cases = {
      {"myself", "5\n", 2, 5, "You are doseing yourself very senseless with 5 hits of acid...woah...you",
       look_you},
      {"my own", "5\n", 2, 5, "You are doseing yourself very senseless with 5 hits of acid...woah...you",
       look_you},
      {"yourself", "5\n", 2, 2, "You are doseing yourself very senseless with 5 hits of acid...woah...you",
       look_you},
      {"you", "5\n", 2, 2, "You are doseing you very senseless with 5 hits of acid...woah...you", look_you},
      {"Myself", "5\n", 2, 2, "You are doseing Myself very senseless with 5 hits of acid...woah...Myself",
       looks_is},
      {"my own", "-3\n", 2, -3,
       "You are doseing yourself very senseless with -3 hits of acid...woah...you", look_you},
      {"myself", "21\n", 2, 21,
       "You are doseing yourself very senseless with 21 hits of acid...woah...you", look_you},
      {"myself", "  7 please\n", 2, 7,
       "You are doseing yourself very senseless with 7 hits of acid...woah...you", look_you},
      {"myself", "70000\n", 2, 4464,
       "You are doseing yourself very senseless with 4464 hits of acid...woah...you", look_you},
      {"myself", "abc\n" + question + "5\n", 3, 5,
       "You are doseing yourself very senseless with 5 hits of acid...woah...you", look_you},
      {"myself", "abc\n" + question + "x1\n" + question + "5\n", 4, 5,
       "You are doseing yourself very senseless with 5 hits of acid...woah...you", look_you},
      {"myself", "99999999999\n" + question + "1\n", 3, 1,
       "You are doseing yourself very senseless with 1 hits of acid...woah...you", look_you},
      {"myself", "\n   \n5\n", 4, 5,  // lines without a word are waited through, not asked again
       "You are doseing yourself very senseless with 5 hits of acid...woah...you", look_you},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("answer '" + c.first + "', hits '" + c.hits_typed + "'");
    // The typed lines are the echoed ones without the repeated questions.
    std::string typed = c.hits_typed;
    // Removing the questions from the echoed text leaves just the keys to type. "abc\n" + question
    // + "5\n" becomes "abc\n5\n", so one field serves as both input and expected echo.
    for (std::size_t at; (at = typed.find(question)) != std::string::npos;) typed.erase(at, question.size());
    Rig rig(c.first + "\n" + typed);
    State& st = rig.st();
    SetActions(st);
    st.dose_count = 2;
    st.input_line = "/dose";
    // The start time is kept because the check below measures the whole dialogue. Reading a line
    // takes 1000 ms on this clock, so four lines and the flash make 4010 ms.
    const std::uint32_t start = rig.clock().NowMs();

    SlashCommands(rig.d());

    EXPECT_EQ(rig.Output(), "and in whose mouth do you wish to stuff a tab of acid into?\n" + c.first + "\n" +
                                question + c.hits_typed + c.story + "\n" + c.look + "\n");
    EXPECT_EQ(st.dose_count, c.dose_after);
    EXPECT_EQ(st.input_line, "");
    // The flash (2 ms, then 8 ms) left a cleared screen in green on black, the story at its top.
    EXPECT_EQ(rig.clock().NowMs() - start, 1000U * static_cast<unsigned>(c.lines_read) + 10U);
    // Rows count from 1. The questions were written before the screen was cleared, so they are
    // still in Output() but no longer on the screen.
    EXPECT_EQ(rig.screen().RowText(1), c.story);
    EXPECT_EQ(rig.screen().RowText(2), c.look);
    EXPECT_EQ(rig.screen().RowText(3), "");
    EXPECT_EQ(rig.screen().fg(), 2);
    EXPECT_EQ(rig.screen().bg(), 0);
  }
}

// A number may have a sign and then "$" for hexadecimal, so "-$8000" is -32768. "$" or "+" alone,
// or a sign parted from its digits as in "- 5", is refused.
TEST(SlashCommands, DoseTakesEveryFormOfTheNumber) {
  const std::string question = "how many hits? (numerical input only please)\n";
  struct Case {
    std::string typed;  // the lines for the hits
    std::string shown;  // what the console shows of them, repeated questions included
    std::int16_t hits;
  };
  // The value is read in 32 bits and its low 16 bits are kept as a signed number. 32768 turns into
  // -32768 and 65536 into 0. 2147483647 is $7FFFFFFF, whose low half $FFFF is -1; -2147483647 is
  // $80000001, whose low half is 1.
  const std::vector<Case> cases = {
      {"$ff\n", "$ff\n", 255},
      {"$7FFF\n", "$7FFF\n", 32767},
      {"-$8000\n", "-$8000\n", -32768},
      {"+5\n", "+5\n", 5},
      {"32768\n", "32768\n", -32768},
      {"65536\n", "65536\n", 0},
      {"-65537\n", "-65537\n", -1},
      {"2147483647\n", "2147483647\n", -1},
      {"-2147483647\n", "-2147483647\n", 1},
      // The most negative 32-bit value is not taken: the question comes again.
      {"-2147483648\n3\n", "-2147483648\n" + question + "3\n", 3},
      // Only the first 32 characters of the word count.
      {std::string(32, '0') + "12\n", std::string(32, '0') + "12\n", 0},
      {"5abc\n6\n", "5abc\n" + question + "6\n", 6},
      {"$\n+\n- 5\n7\n", "$\n" + question + "+\n" + question + "- 5\n" + question + "7\n", 7},
      {"$fg\n8\n", "$fg\n" + question + "8\n", 8},
      // A tab is no key at all, so it neither separates nor spoils the number.
      {"\t9\n", "9\n", 9},
      {"1\t2\n", "12\n", 12},
      {"  \n\n 4 4\n", "  \n\n 4 4\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("hits typed '" + c.typed + "'");
    // "my own" is the answer that stores the hits, so the same number can be checked in the story
    // and in the dose count.
    Rig rig("my own\n" + c.typed + "after\n");
    State& st = rig.st();
    Prepare(st);
    st.dose_count = 2;
    st.input_line = "/dose";

    SlashCommands(rig.d());

    EXPECT_EQ(rig.Output(), "and in whose mouth do you wish to stuff a tab of acid into?\nmy own\n" + question +
                                c.shown + "You are doseing yourself very senseless with " +
                                std::to_string(c.hits) + " hits of acid...woah...you\n" +
                                "look extremely confused, and you are chasing kitties with a mallet.\n");
    EXPECT_EQ(st.dose_count, c.hits);
    Str255 next;
    rig.con().ReadLine(next);
    EXPECT_EQ(next, "after");  // the rest of the number's line was discarded
  }
}

// What the user sees of a few dialogues, for one answer or a pair of them.
std::string Beat(const std::string& whom, const std::string& with) {
  // Questions, echoed answers and story form one string, so outputs can be joined in the order of
  // the runs: "/bob b" below expects Beat("a", "b") + Beat("c", "d").
  return "and who do you wish to beat?\n" + whom + "\n" + "and with what do you wish to beat " + whom +
         " silly with?\n" + with + "\n" + "You are beating " + whom + " very senseless with a " + with +
         ". \n" + whom + " looks very confused.\n";
}

// The argument is the answer as the console accepted it. For an overlong answer the caller passes
// the 126 characters kept, not the 130 typed.
std::string Molest(const std::string& whom) {
  return "and who do you wish to molest?\n" + whom + "\n" + "You are molesting " + whom + "\n" + whom +
         " feels very cheap and used.\n";
}

// The echo comes from the same argument as the story, so an answer edited while typing must be
// given in its final form.
std::string Smell(const std::string& what) {
  return "who or what do you wish to smell?\n" + what + "\n" + "You are smelling " + what + " as if " + what +
         " had passed some gas.\n" + what + " smells like a wet badger on a windy Friday evening.\n";
}

// The dialogue writes an empty line between the second answer and the story, hence the lone "\n".
std::string Amputate(const std::string& whom, const std::string& part) {
  return "and who do you wish to amputate a part of?\n" + whom + "\n" + "and which part of " + whom +
         " do you wish to amputate?\n" + part + "\n" + "\n" + "You have now amputated " + whom + "'s " + part +
         "\n";
}

// These rows hold words that a user's own list could contain: empty, one letter, a slash, a
// control character, spaces, or the full 255 characters. Each case must run just the dialogues it
// names, read no line beyond their answers and otherwise leave the input line alone.
TEST(SlashCommands, HostileCommandWords) {
  struct Case {
    std::map<int, std::string> actions;  // rows that differ from the usual twenty verbs
    std::string line;
    std::string typed;
    std::string output;
  };
  const std::string long_word(255, 'k');
  // A space parts words, so a row with a space in it can't match. "/kick " ends in an empty word,
  // and "/ kick" ends in "kick", which is not the row's " kick". When row 1 has run, the line is
  // already empty by the time "/list" would be looked for.
  const std::vector<Case> cases = {
      // Empty rows answer the lone slash, each in row order.
      {{{7, ""}, {12, ""}}, "/", "x\ny\n", Molest("x") + Smell("y")},
      // An empty row 1 runs at the space; the last word then matches nothing.
      {{{1, ""}}, "/ ", "a\nb\n", Beat("a", "b")},
      // Row 1 of one letter runs for every word that begins with it.
      {{{1, "b"}}, "/bob b", "a\nb\nc\nd\n", Beat("a", "b") + Beat("c", "d")},
      {{{1, "/list"}}, "//list", "a\nb\n", Beat("a", "b")},
      {{{1, "l"}}, "/list", "a\nb\n", Beat("a", "b")},  // the line is emptied: no list
      // The same word in rows 19 and 20: both run, and the open line of 19 goes on.
      {{{20, "bounce"}}, "/bounce", "Pete\nSanta\na sack\n",
       "who or what do you wish to bounce?\nPete\n"
       "You are bouncing Pete <boing><boing><boing><boing><boing> \n"
       "Pete looks very bounced.who or what do you wish to stuff?\nSanta\n"
       "and where do you wish to stuff Santa?a sack\n"
       "You are stuffing Santa\na sack\nSanta looks very stuffed."},
      {{{5, "a\x01z"}}, "/a\x01z", "Ed\nnose\n", Amputate("Ed", "nose")},
      // A line holds 255 characters, so a command word of 255 can never be typed after the slash.
      {{{2, long_word}}, "/" + long_word, "", ""},
      {{{2, "kick "}}, "/kick ", "", ""},
      {{{2, " kick"}}, "/ kick", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig(c.typed + "after\n");
    State& st = rig.st();
    Prepare(st);
    // Prepare has filled the usual verbs, so this replaces single rows and leaves the others able
    // to match.
    for (const auto& [row, word] : c.actions) st.actions.Set(row, word);
    st.input_line = c.line;

    SlashCommands(rig.d());

    EXPECT_EQ(rig.Output(), c.output);
    // The expected line goes through Str255 as well, because the slash and 255 letters make 256
    // characters and the stored line keeps only the first 255.
    EXPECT_EQ(st.input_line, c.output.empty() ? Str255(c.line).str() : "");
    Str255 next;
    rig.con().ReadLine(next);
    EXPECT_EQ(next, "after");  // each dialogue read exactly its own answers
  }
}

TEST(SlashCommands, ListWritesOddRowsWhole) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  const std::string long_row(255, 'q');
  // The literal is split because a hexadecimal escape takes every hexadecimal digit after it:
  // "\x01ck" would read the "c" as part of the number.
  st.actions.Set(2, "k\x01" "ck");
  // A row of spaces is written as it stands, not trimmed to an empty line.
  st.actions.Set(3, "   ");
  st.actions.Set(4, long_row);
  for (int r = 5; r <= 20; ++r) st.actions.Set(r, "");
  st.input_line = "/list";

  SlashCommands(rig.d());

  // The control character 1 comes out as its glyph U+263A. The long row appears in one piece,
  // without a line end put in, and rows 5 to 20 give the 16 empty lines.
  EXPECT_EQ(rig.Output(), "beat\nk\u263A" "ck\n   \n" + long_row + "\n" + std::string(16, '\n'));
  EXPECT_EQ(st.input_line, "");
}

// An empty answer is accepted and the dialogue goes on with empty text in its place; the question
// isn't repeated. The limit on a typed line is 126 characters, so 4 of the 130 typed here are
// lost.
TEST(SlashCommands, AnswersEmptyOverlongAndEdited) {
  const std::string a130(130, 'a');
  const std::string a126(126, 'a');
  struct Case {
    std::string command;
    std::string typed;
    std::string output;
  };
  // The edited answer in full: "sx", erase, "oap" make "soap"; Escape clears it; "cheese" loses
  // two characters to the two erase keys and gets "se" back. Both \x08 and \x7f erase. The literal
  // is split after \x1b because the "c" of "cheese" is a hexadecimal digit.
  const std::vector<Case> cases = {
      {"/kick", "\n\n",
       "and who do you wish to kick?\n\n"
       "and where do you wish to kick ?\n\n"
       "You are kicking the crap out of ,  right in the . \n"
       " looks hurt and is holding his  very tenderly.\n"},
      // The 127th key on is dropped, not kept for the next read.
      {"/molest", a130 + "\n", Molest(a126)},
      // Backspace removes the last character, Escape all of them; the echo is the line as accepted.
      {"/smell", "sx\x08oap\x1b" "cheese\x7f\x7f" "se\n", Smell("cheese")},
      {"/stuff", "x\n\n",
       "who or what do you wish to stuff?\nx\n"
       "and where do you wish to stuff x?\n"
       "You are stuffing x\n\nx looks very stuffed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Rig rig(c.typed + "after\n");
    Prepare(rig.st());
    rig.st().input_line = c.command;
    SlashCommands(rig.d());
    EXPECT_EQ(rig.Output(), c.output);
    Str255 next;
    rig.con().ReadLine(next);
    EXPECT_EQ(next, "after");
  }
}

}  // namespace
}  // namespace morv
