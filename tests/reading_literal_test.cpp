// The line analysis's shortcuts (one reading of the line for the names, the
// split read once for the reloads, the tally's sieve) against the analysis
// read literally (support/literal_analysis.h), on generated lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/literal_analysis.h"

namespace morv {
namespace {

TEST(LiteralAnalysis, TheProductAnalysesEveryLineAsTheLiteralRules) {
  struct Case {
    const char* what;
    std::uint32_t seed;
    std::function<void(State&)> prepare;
  };
  const Case cases[] = {
      {"the cast as built in", 1, {}},
      {"names inside names, and a name that is a mark away from another", 2,
       [](State& st) {
         for (const auto& [row, name] : std::vector<std::pair<int, const char*>>{
                  {2, "E"}, {3, "ED"}, {5, "EDWARD"}, {6, "KITE"}, {7, "ED ED"}, {8, "KITE MAN ED"}, {9, "ED"}}) {
           if (TargetRow* r = st.targets.Slot(row)) r->name = name;
         }
       }},
      {"repeated words in Bird, so that Ed babbles", 3,
       [](State& st) {
         for (int row = 1; row <= 21; ++row) st.bird.Set(row, row % 3 == 0 ? "ED" : (row % 3 == 1 ? "END" : "KITE"));
       }},
  };
  for (const Case& c : cases) {
    for (const std::uint32_t start : {0U, 12U * 3600U * 1000U + 730U}) {
      const std::vector<std::string> lines = test::AnalysisLines(c.seed * 7919U + start, 1500);
      EXPECT_EQ(test::CompareAnalyses(lines, start, c.prepare), "") << c.what << ", clock " << start;
    }
  }
}

// The rules' own cases, on which the two must agree as well.
TEST(LiteralAnalysis, TheWorkedCasesAgree) {
  const std::vector<std::string> lines = {
      "Ed, the end", "your turn", "Education", "kite man!", "hey jeb", "\"GOD\" is here", "", "the end ",
      "the end.",    "END",       "end",       "The End",   "/#4:teqzk", "x/#4:teqzk", "/#4:teqzking",
      "two  spaces", "?ed",       "...",       "e.d. is here", std::string(255, 'x'), std::string(40, ' '),
      "a /#4:TEQZK b /#4:teqzk"};
  EXPECT_EQ(test::CompareAnalyses(lines, 0), "");
}

}  // namespace
}  // namespace morv
