// Punctuation replies: the "!" jibe, the eleven answers to "?", and Morv's
// question after a closing double quote.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/random.h"
#include "reading/reading.h"
#include "support/draws.h"
#include "support/harness.h"
#include "words/state.h"

namespace morv {
namespace {

using test::Rig;

using test::DrawsAt;
using test::kNoon;

// The first time of day from `from` on at which the reply draws answer n.
std::uint32_t ClockForAnswer(int n, std::uint32_t from = kNoon) {
  // The predicate takes one draw below 11 from a candidate time's seed and accepts the time if it
  // equals n. This matches QuestionReply as long as the reply's first draw after seeding is the
  // one that picks the answer; another draw put in front of it would make the expected answers
  // here wrong.
  return test::FindClock([n](DrawsAt& d) { return d.Next(11) == n; }, from);
}

// The shared state, with verb phrases that read as verbs and Ed as the target.
void PrepareForReplies(State& st) {
  test::Prepare(st);
  // The row number is part of the phrase, so "eat8" in an answer shows that row 8 was the one
  // read.
  for (int r = 1; r <= 20; ++r) st.verns.Set(r, "eat" + std::to_string(r));
  // Row 19 gets a text of its own because answer 0 to "WHO?" shows it in place of a name.
  st.bird.Set(19, "BIRD19");
  st.target = "ED";
}

// The last character alone decides: "what?!" gets the jibe, "!\"" gets Morv's question, and a
// space after the mark silences both. The jibe also changes state, since a target of exactly "YOU"
// is replaced by the longer name before it is shown. Each case has its own rig, so a renamed
// target can't reach the next case.
TEST(PunctuationReplies, FormsOfTheLastCharacter) {
  const std::string satan = "\"SATAN\" (or Santa whichever)";
  struct Case {
    std::string line;
    std::string target;
    std::string output;
    std::string target_after;
  };
  const std::vector<Case> cases = {
      {"hello!", "ED", test::Jibe("ED"), "ED"},
      {"!", "KITE MAN", test::Jibe("KITE MAN"), "KITE MAN"},
      {"hello!", "YOU", test::Jibe(satan), satan},
      {"hello!", satan, test::Jibe(satan), satan},
      {"hello!", "you", test::Jibe("you"), "you"},  // only the exact "YOU" is renamed
      {"what?!", "ED", test::Jibe("ED"), "ED"},
      {"he said \"hi\"", "ED", "MORV: WhO sAiD tHAT?\n", "ED"},
      {"\"", "YOU", "MORV: WhO sAiD tHAT?\n", "YOU"},
      {"!\"", "ED", "MORV: WhO sAiD tHAT?\n", "ED"},
      {"what? ", "ED", "", "ED"},
      {"hello! ", "YOU", "", "YOU"},
      {"...", "ED", "", "ED"},
      {"hello", "ED", "", "ED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig;
    PrepareForReplies(rig.st());
    // This must follow PrepareForReplies, which sets the target to "ED".
    rig.st().target = c.target;
    rig.st().input_line = c.line;
    PunctuationReplies(rig.d());
    EXPECT_EQ(rig.Output(), c.output);
    EXPECT_EQ(rig.st().target, c.target_after);
    EXPECT_TRUE(rig.st().final_mark.empty());
    // The reply has to leave the line as it was, because AnalyseLine still looks for a slash
    // command in it afterwards.
    EXPECT_EQ(rig.st().input_line, c.line);
  }
}

// The first jibe stores the new name in the target, so the second call finds that name instead of
// "YOU" and writes the same line again.
TEST(PunctuationReplies, TheSatanNameOutlastsTheReply) {
  Rig rig;
  PrepareForReplies(rig.st());
  rig.st().target = "YOU";
  rig.st().input_line = "no!";
  PunctuationReplies(rig.d());
  rig.st().input_line = "again!";
  PunctuationReplies(rig.d());
  const std::string line = "\"SATAN\" (or Santa whichever): noT enoUgh FibEr iN yOUr diet, eh?\n";
  EXPECT_EQ(rig.Output(), line + line);
}

TEST(QuestionReply, EveryAnswerWithAndWithoutWho) {
  struct Case {
    int n;
    std::string word_buffer;
    std::string output;
  };
  const std::vector<Case> cases = {
      {0, "X?", "ED: HUH?...\n"},
      {0, "WHO?", "ED: HUH? BIRD19...\n"},  // no row 0 in the cast: the Bird row before it
      {1, "X?", "ED: YES...\n"},
      {1, "WHO?", "ED: YES YOU...\n"},
      {2, "WHO?", "ED: NO MORV...\n"},
      {3, "X?", "ED: OCCASSIONALY...\n"},
      {3, "WHO?", "ED: OCCASSIONALY ED...\n"},
      {3, "WHO??", "ED: OCCASSIONALY...\n"},
      {3, "", "ED: OCCASSIONALY...\n"},
      {4, "X?", "ED: ONLY ON TUESDAY..ER......\n"},
      {4, "WHO?", "ED: ONLY ON TUESDAY..ER... KITE MAN...\n"},
      {5, "WHO?", "ED: PETE! JEB...\n"},
      {6, "X?", "ED: I MIGHT...\n"},
      {6, "WHO?", "ED: I MIGHT ETHEL...\n"},
      {7, "WHO?", "ED: THATS STUPID RALPH...\n"},
      {8, "X?", "ED: (C) ACTUALLY HELPED THE PUPPY TO...eat8 IT \n"},
      {8, "WHO?", "ED: (C) ACTUALLY HELPED THE PUPPY TO SANTA...eat8 IT \n"},
      {9, "X?", "ED: I SUDDENLY WANT TO...eat9 IT \n"},
      {9, "WHO?", "ED: I SUDDENLY WANT TO NORMAN...eat9 IT \n"},
      {10, "X?", "ED: WHAT IS ...\"eat10 IT \" ?\n"},
      {10, "WHO?", "ED: WHAT IS  \"GOD\"...\"eat10 IT \" ?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("answer " + std::to_string(c.n) + ", last word '" + c.word_buffer + "'");
    Rig rig("", ClockForAnswer(c.n));
    PrepareForReplies(rig.st());
    // The planted seed makes a reply that failed to reseed from the clock draw from 12345 instead.
    rig.con().generator().set_seed(12345);  // the reply reseeds first
    rig.st().word_buffer = c.word_buffer;
    QuestionReply(rig.d());
    EXPECT_EQ(rig.Output(), c.output);
    // The row stays 0 for answers 0 to 7, which use no verb phrase.
    EXPECT_EQ(rig.st().answer_vern_row, c.n >= 8 ? c.n : 0);
  }
}

// Answer 9 comes first and stores row 9. Answers 8 and 10 then find a row already stored and say
// "eat9", where a fresh state would give "eat8" and "eat10".
TEST(QuestionReply, TheFirstAnswerEightToTenFixesTheVerbForTheRun) {
  const std::uint32_t first = ClockForAnswer(9);
  // Each search starts 10 ms after the time found before it, so the times rise and the unsigned
  // differences given to Advance can't wrap.
  const std::uint32_t second = ClockForAnswer(8, first + 10);
  const std::uint32_t third = ClockForAnswer(10, second + 10);
  Rig rig("", first);
  PrepareForReplies(rig.st());
  rig.st().input_line = "why?";
  PunctuationReplies(rig.d());
  rig.clock().Advance(second - first);
  PunctuationReplies(rig.d());
  rig.clock().Advance(third - second);
  PunctuationReplies(rig.d());
  EXPECT_EQ(rig.Output(),
            "ED: I SUDDENLY WANT TO...eat9 IT \n"
            "ED: (C) ACTUALLY HELPED THE PUPPY TO...eat9 IT \n"
            "ED: WHAT IS ...\"eat9 IT \" ?\n");
  EXPECT_EQ(rig.st().answer_vern_row, 9);
}

// These cases go through AnalyseLine, which fills the word buffer that the test above sets by
// hand. "who? really?" fails on its last word, "ask who?." on its last character.
TEST(AnalyseLine, WhoIsTestedOnTheUpperCasedLastWord) {
  struct Case {
    std::string line;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"ed, who?", "ED: OCCASSIONALY ED...\n"},
      {"and Who?", "ED: OCCASSIONALY ED...\n"},
      {"WHO?", "ED: OCCASSIONALY ED...\n"},
      {"who??", "ED: OCCASSIONALY...\n"},
      {"who? really?", "ED: OCCASSIONALY...\n"},
      {"ask who?.", ""},
      {"who? ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line '" + c.line + "'");
    Rig rig("", ClockForAnswer(3));
    PrepareForReplies(rig.st());
    rig.st().input_line = c.line;
    AnalyseLine(rig.d());
    EXPECT_EQ(rig.Output(), c.output);
  }
}

// Line analysis answers the last character before it runs the command.
TEST(PunctuationReplies, ComeBeforeTheCommand) {
  // "/beat?": row 1 is compared after every character, so "beat" runs it
  // before the "?" comes. At 12:00:00.00 the seed is 12 * 256 = 3072 and its
  // first number 26160; 26160 mod 11 = 2, the answer "NO".
  Rig rig("Ed\na stick\n", kNoon);
  // Prepare alone leaves the target at "NOBODY", which is the name in front of both replies below.
  test::Prepare(rig.st());
  rig.st().input_line = "/beat?";
  AnalyseLine(rig.d());
  EXPECT_EQ(rig.Output(), "NOBODY: NO...\n"
                          "and who do you wish to beat?\nEd\n"
                          "and with what do you wish to beat Ed silly with?\na stick\n"
                          "You are beating Ed very senseless with a a stick. \n"
                          "Ed looks very confused.\n");
  EXPECT_EQ(rig.st().input_line, "");

  // "/kick!": the jibe, and no command word matches "kick!".
  Rig shout;
  test::Prepare(shout.st());
  shout.st().input_line = "/kick!";
  AnalyseLine(shout.d());
  EXPECT_EQ(shout.Output(), "NOBODY: noT enoUgh FibEr iN yOUr diet, eh?\n");
  // With no command run the line is kept, whereas "/beat?" above was emptied by its dialogue.
  EXPECT_EQ(shout.st().input_line, "/kick!");
}

}  // namespace
}  // namespace morv
