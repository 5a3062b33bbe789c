// Paths and names as they are printed: no control character reaches the terminal.
#include <gtest/gtest.h>

#include <string>

#include "main/guards.h"

namespace morv {
namespace {

// Valid UTF-8 outside the control ranges must pass unchanged, while controls and malformed
// sequences are escaped byte by byte. Three octal digits keep the next character apart: 0x9b
// before "2J" becomes \2332J. A backslash is doubled, so typed text such as \033 cannot be
// confused with an escaped byte.
TEST(Printable, ControlsAndBadBytesAreEscapedTheRestKept) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Some literals are split because a hex escape would swallow the "2" that follows. The NUL row
  // passes its length, 3, since a plain C string would end at once.
  const Case cases[] = {
      {"a plain path", "/home/bob/morv world", "/home/bob/morv world"},
      {"a title sequence", "a\x1b]2;owned\x07z", "a\\033]2;owned\\az"},
      {"every named C0 escape", std::string("\a\b\t\n\v\f\r"), "\\a\\b\\t\\n\\v\\f\\r"},
      {"NUL and the other C0 bytes", std::string("\0\x01\x1f", 3), "\\000\\001\\037"},
      {"DEL", "x\x7fy", "x\\177y"},
      {"a C1 control as a raw byte", "x\x9b" "2J", "x\\2332J"},
      {"a C1 control in UTF-8", "x\xc2\x9b" "2J", "x\\302\\2332J"},
      {"the last C1 control in UTF-8", "\xc2\x9f", "\\302\\237"},
      {"the first character after C1", "\xc2\xa0", "\xc2\xa0"},
      {"letters of other scripts", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x90\x9f"},
      {"a byte that starts nothing", "\xff", "\\377"},
      {"an overlong form", "\xc0\x80", "\\300\\200"},
      {"a surrogate", "\xed\xa0\x80", "\\355\\240\\200"},
      {"past the last character", "\xf4\x90\x80\x80", "\\364\\220\\200\\200"},
      {"a sequence cut short", "a\xe2\x82", "a\\342\\202"},
      {"a backslash", "a\\033", "a\\\\033"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Printable(c.in), c.out);
  }
}

}  // namespace
}  // namespace morv
