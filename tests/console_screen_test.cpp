#include <gtest/gtest.h>

#include <string>

#include "console/screen.h"

namespace morv {
namespace {

TEST(ScreenModel, LongLineWrapsAtTheRightEdge) {
  ScreenModel s;
  s.Put(std::string(223, 'x'));
  s.NewLine();
  EXPECT_EQ(s.RowText(1), std::string(80, 'x'));
  EXPECT_EQ(s.RowText(2), std::string(80, 'x'));
  EXPECT_EQ(s.RowText(3), std::string(63, 'x'));
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 1);
}

}  // namespace
}  // namespace morv
