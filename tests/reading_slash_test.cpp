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

using test::Rig;

struct DialogueCase {
  int row;
  std::string answers;  // the lines typed, each ended by "\n"
  std::string output;   // everything the plain console shows
};

// One pair of answers for every dialogue, and what the user sees.
const std::vector<DialogueCase>& Dialogues() {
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

const DialogueCase& DialogueOf(int row) { return Dialogues().at(static_cast<std::size_t>(row - 1)); }

void SetActions(State& st, const std::map<int, std::string>& changes = {}) {
  const auto words = test::ActionWords();
  for (int r = 1; r <= 20; ++r) st.actions.Set(r, words[static_cast<std::size_t>(r - 1)]);
  for (const auto& [row, word] : changes) st.actions.Set(row, word);
}

TEST(SlashCommands, EveryDialogueTellsItsStory) {
  ASSERT_EQ(Dialogues().size(), 20U);
  for (const auto& c : Dialogues()) {
    SCOPED_TRACE("dialogue " + std::to_string(c.row));
    // A line after the answers shows that the dialogue read exactly its own.
    Rig rig(c.answers + "after\n");
    State& st = rig.st();
    SetActions(st);
    st.dose_count = 2;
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

TEST(SlashCommands, OpenLinesAreContinuedByTheNextWrite) {
  for (int row : {14, 15, 19, 20}) {
    SCOPED_TRACE("dialogue " + std::to_string(row));
    Rig rig(DialogueOf(row).answers);
    SetActions(rig.st());
    rig.st().input_line = "/" + test::ActionWords()[static_cast<std::size_t>(row - 1)];
    SlashCommands(rig.d());
    const int screen_row = rig.con().screen().row();
    rig.con().Write("!");
    EXPECT_EQ(rig.con().screen().row(), screen_row);
    const std::string text = rig.con().screen().RowText(screen_row);
    EXPECT_EQ(text.substr(text.size() - 2), ".!");
  }
}

TEST(SlashCommands, ParseOfTheCommandWord) {
  struct Case {
    std::map<int, std::string> actions;  // rows that differ from the usual twenty verbs
    std::string line;
    std::vector<int> runs;  // the dialogues that run, in order
  };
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
    EXPECT_EQ(st.input_line, c.runs.empty() ? c.line : "");
  }
}

TEST(SlashCommands, ListWritesTheTwentyCommandWords) {
  Rig rig;
  State& st = rig.st();
  SetActions(st, {{6, ""}});
  st.input_line = "/list";

  SlashCommands(rig.d());

  EXPECT_EQ(rig.Output(),
            "beat\nkick\nslap\ndose\namputate\n\nmolest\nlevitate\nsing\nfart\n"
            "sleep\nsmell\nhurl\nremove\nput\nreport\nfish\nhunt\nbounce\nstuff\n");
  EXPECT_EQ(st.input_line, "");
}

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
    for (std::size_t at; (at = typed.find(question)) != std::string::npos;) typed.erase(at, question.size());
    Rig rig(c.first + "\n" + typed);
    State& st = rig.st();
    SetActions(st);
    st.dose_count = 2;
    st.input_line = "/dose";
    const std::uint32_t start = rig.clock().NowMs();

    SlashCommands(rig.d());

    EXPECT_EQ(rig.Output(), "and in whose mouth do you wish to stuff a tab of acid into?\n" + c.first + "\n" +
                                question + c.hits_typed + c.story + "\n" + c.look + "\n");
    EXPECT_EQ(st.dose_count, c.dose_after);
    EXPECT_EQ(st.input_line, "");
    // The flash (2 ms, then 8 ms) left a cleared screen in green on black, the story at its top.
    EXPECT_EQ(rig.clock().NowMs() - start, 1000U * static_cast<unsigned>(c.lines_read) + 10U);
    EXPECT_EQ(rig.con().screen().RowText(1), c.story);
    EXPECT_EQ(rig.con().screen().RowText(2), c.look);
    EXPECT_EQ(rig.con().screen().RowText(3), "");
    EXPECT_EQ(rig.con().screen().fg(), 2);
    EXPECT_EQ(rig.con().screen().bg(), 0);
  }
}

}  // namespace
}  // namespace morv
