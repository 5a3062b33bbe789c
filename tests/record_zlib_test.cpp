// zlib is loaded only when a record is made or replayed: what the loader says
// when the library is not there or is not zlib, and that the one it finds works.
// Native only: the web build compresses through Node's zlib or the page.
#ifndef __EMSCRIPTEN__
#include <gtest/gtest.h>

#include <string>

#include "record/compress.h"
#include "record/zlib_library.h"

namespace morv {
namespace {

TEST(ZlibLibrary, AMissingOrWrongLibraryIsNamedWithWhatIsMissing) {
  struct Case {
    const char* library;
    const char* said;  // in the message; nullptr: loaded, nothing missing
  };
  const Case cases[] = {
      {"libz.so.1", nullptr},
      {"libmorv-no-such-library.so.9", "libmorv-no-such-library.so.9 cannot be loaded"},
      // A library that is there but is not zlib.
      {"libc.so.6", "libc.so.6 has no compressBound"},
  };
  for (const Case& c : cases) {
    const ZlibLibrary z(c.library);
    if (c.said == nullptr) {
      EXPECT_EQ(z.missing(), "") << c.library;
      EXPECT_NE(z.compress2, nullptr);
      EXPECT_NE(z.inflate_end, nullptr);
      continue;
    }
    EXPECT_NE(z.missing().find(c.said), std::string::npos) << c.library << ": " << z.missing();
    EXPECT_NE(z.missing().find("compression library"), std::string::npos) << z.missing();
  }
}

TEST(ZlibLibrary, TheSystemsLibraryIsFoundWhenARecordIsMade) {
  EXPECT_EQ(CompressionMissing(), "");
  EXPECT_TRUE(CanCompress());
  const auto packed = Compress(std::string(5000, 'x'));
  ASSERT_TRUE(packed.has_value());
  EXPECT_LT(packed->size(), 100U);
  std::string why;
  EXPECT_EQ(Decompress(*packed, 1U << 20U, why), std::optional<std::string>(std::string(5000, 'x'))) << why;
}

}  // namespace
}  // namespace morv
#endif  // __EMSCRIPTEN__
