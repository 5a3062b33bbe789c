// Line reading against hostile lines and hostile word tables: marks inside a
// name, short and odd "bird" and "actions" files, empty and overlong answers,
// edited answers, and every form of number the dose question can be given.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/random.h"
#include "reading/reading.h"
#include "support/harness.h"
#include "words/state.h"

namespace morv {
namespace {

using test::Rig;

// A state in which every row says where it is, with the cast, the nouns and
// the twenty usual command words.
void Prepare(State& st) {
  FillTargets(st);
  FillNouns(st);
  for (int r = 0; r <= 40; ++r) st.memory.Set(r, "M" + std::to_string(r));
  for (int r = 1; r <= 21; ++r) st.bird.Set(r, "B" + std::to_string(r));
  for (int r = 1; r <= 20; ++r) {
    st.verns.Set(r, "V" + std::to_string(r));
    st.maggot.Set(r, "G" + std::to_string(r));
    st.actions.Set(r, test::ActionWords()[static_cast<std::size_t>(r - 1)]);
  }
  st.target = "NOBODY";
  st.run_state = 5;
}

// What the user sees of a few dialogues, for one answer or a pair of them.
const std::string kKickRalphNose =
    "and who do you wish to kick?\nRalph\n"
    "and where do you wish to kick Ralph?\nnose\n"
    "You are kicking the crap out of Ralph,  right in the nose. \n"
    "Ralph looks hurt and is holding his nose very tenderly.\n";

std::string Beat(const std::string& whom, const std::string& with) {
  return "and who do you wish to beat?\n" + whom + "\n" + "and with what do you wish to beat " + whom +
         " silly with?\n" + with + "\n" + "You are beating " + whom + " very senseless with a " + with +
         ". \n" + whom + " looks very confused.\n";
}

std::string Molest(const std::string& whom) {
  return "and who do you wish to molest?\n" + whom + "\n" + "You are molesting " + whom + "\n" + whom +
         " feels very cheap and used.\n";
}

std::string Smell(const std::string& what) {
  return "who or what do you wish to smell?\n" + what + "\n" + "You are smelling " + what + " as if " + what +
         " had passed some gas.\n" + what + " smells like a wet badger on a windy Friday evening.\n";
}

std::string Amputate(const std::string& whom, const std::string& part) {
  return "and who do you wish to amputate a part of?\n" + whom + "\n" + "and which part of " + whom +
         " do you wish to amputate?\n" + part + "\n" + "\n" + "You have now amputated " + whom + "'s " + part +
         "\n";
}

TEST(ReadingAuditRecognition, MarksInsideANameAreDroppedToo) {
  struct Case {
    std::string line;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"K.I.T.E MAN", "KITE MAN"},
      {"Ki\"te M!an", "KITE MAN"},
      {"e!d", "ED"},
      {"\"e\"d", "ED"},
      {"?!.\"jeb", "JEB"},
      {"y?o!u", "YOU"},
      {"edmorv", "ED"},  // ED is complete at the second character; MORV never opens the line
      {"kite  man", "NOBODY"},
      {"kite.man", "NOBODY"},  // the dot goes, the space does not come back
      {"kite,man", "NOBODY"},
      {".....", "NOBODY"},
      {"\"\"GOD\"\"", "NOBODY"},  // then Morv asks who said that; the Target stays

      {"ralph" + std::string(250, 'x'), "RALPH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    Prepare(rig.st());
    rig.st().input_line = c.line;
    AnalyseLine(rig.d());
    EXPECT_EQ(rig.st().target, c.target);
    EXPECT_EQ(rig.st().char_index, static_cast<int>(c.line.size()));
    EXPECT_EQ(rig.st().row_index, 21);
  }
}

// A "bird" file of three words and an "actions" file whose second row is the
// control word without its slash: after the reload the tally counts every empty
// Bird row against the emptied ControlWord, and the parse already reads the
// reloaded command words.
TEST(ReadingAuditReload, TheRestOfTheLineWorksOnTheReloadedTables) {
  Rig rig("Ralph\nnose\n");
  State& st = rig.st();
  Prepare(st);
  rig.SetFile("bird", {"frog", "cat", "dog"});
  std::vector<std::string> actions = test::ActionWords();
  actions[1] = "#4:teqzk";
  rig.SetFile("actions", actions);
  rig.SetFile("maggot", {"m1"});
  rig.SetFile("verns", {"v1"});
  rig.SetFile("nord", {"n1"});
  rig.SetFile("memory", {"old"});
  st.input_line = "/#4:teqzk";

  AnalyseLine(rig.d());

  EXPECT_EQ(rig.Output(), kKickRalphNose);
  EXPECT_EQ(st.input_line, "");
  EXPECT_EQ(st.repeat_count, 18);  // Bird rows 4 to 21 are empty, like ControlWord
  for (int r = 1; r <= 21; ++r) EXPECT_EQ(st.memory[r], "") << r;
  for (int r = 22; r <= 40; ++r) EXPECT_EQ(st.memory[r], "TOE NAIL") << r;
  EXPECT_EQ(st.memory[0], "M0");
  EXPECT_EQ(st.bird[1], "frog");
  EXPECT_EQ(st.bird[4], "");
  EXPECT_EQ(st.maggot[1], "m1");
  EXPECT_EQ(st.maggot[9], "");
  EXPECT_EQ(st.word_buffer, "/#4:TEQZK");
  EXPECT_EQ(st.control_word, "");
  EXPECT_EQ(st.run_state, 5);
  EXPECT_EQ(st.char_index, 9);
  EXPECT_EQ(st.row_index, 21);
}

// Line analysis answers the last character before it runs the command.
TEST(ReadingAuditAnalysis, PunctuationComesBeforeTheCommand) {
  const std::uint32_t noon = 12U * 3600U * 1000U;
  Generator g;
  g.Reseed(Clock::FromMs(noon));
  const int n = g.Random(11);
  const std::vector<std::string> answers = {"HUH?",
                                            "YES",
                                            "NO",
                                            "OCCASSIONALY",
                                            "ONLY ON TUESDAY..ER...",
                                            "PETE!",
                                            "I MIGHT",
                                            "THATS STUPID",
                                            "(C) ACTUALLY HELPED THE PUPPY TO",
                                            "I SUDDENLY WANT TO",
                                            "WHAT IS "};
  std::string reply = "NOBODY: " + answers[static_cast<std::size_t>(n)] + "...";
  if (n == 10) reply += "\"";
  if (n >= 8) reply += "V" + std::to_string(n) + " IT ";
  if (n == 10) reply += "\" ?";
  reply += "\n";

  // "/beat?": row 1 is compared after every character, so "beat" runs it before the "?" comes.
  Rig rig("Ed\na stick\n", noon);
  Prepare(rig.st());
  rig.st().input_line = "/beat?";
  AnalyseLine(rig.d());
  EXPECT_EQ(rig.Output(), reply + Beat("Ed", "a stick"));
  EXPECT_EQ(rig.st().input_line, "");

  // "/kick!": the jibe, and no command word matches "kick!".
  Rig shout;
  Prepare(shout.st());
  shout.st().input_line = "/kick!";
  AnalyseLine(shout.d());
  EXPECT_EQ(shout.Output(), "NOBODY: noT enoUgh FibEr iN yOUr diet, eh?\n");
  EXPECT_EQ(shout.st().input_line, "/kick!");
}

TEST(ReadingAuditSlash, HostileCommandWords) {
  struct Case {
    std::map<int, std::string> actions;  // rows that differ from the usual twenty verbs
    std::string line;
    std::string typed;
    std::string output;
  };
  const std::string long_word(255, 'k');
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
    for (const auto& [row, word] : c.actions) st.actions.Set(row, word);
    st.input_line = c.line;

    SlashCommands(rig.d());

    EXPECT_EQ(rig.Output(), c.output);
    EXPECT_EQ(st.input_line, c.output.empty() ? Str255(c.line).str() : "");
    Str255 next;
    rig.con().ReadLine(next);
    EXPECT_EQ(next, "after");  // each dialogue read exactly its own answers
  }
}

TEST(ReadingAuditSlash, ListWritesOddRowsWhole) {
  Rig rig;
  State& st = rig.st();
  Prepare(st);
  const std::string long_row(255, 'q');
  st.actions.Set(2, "k\x01" "ck");
  st.actions.Set(3, "   ");
  st.actions.Set(4, long_row);
  for (int r = 5; r <= 20; ++r) st.actions.Set(r, "");
  st.input_line = "/list";

  SlashCommands(rig.d());

  EXPECT_EQ(rig.Output(), "beat\nk\u263A" "ck\n   \n" + long_row + "\n" + std::string(16, '\n'));
  EXPECT_EQ(st.input_line, "");
}

TEST(ReadingAuditSlash, AnswersEmptyOverlongAndEdited) {
  const std::string a130(130, 'a');
  const std::string a126(126, 'a');
  struct Case {
    std::string command;
    std::string typed;
    std::string output;
  };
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

TEST(ReadingAuditDose, EveryFormOfTheNumber) {
  const std::string question = "how many hits? (numerical input only please)\n";
  struct Case {
    std::string typed;  // the lines for the hits
    std::string shown;  // what the console shows of them, repeated questions included
    std::int16_t hits;
  };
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

}  // namespace
}  // namespace morv
