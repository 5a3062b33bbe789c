// Arbitrary bytes as the plain console's input, through ReadLine and ReadNumber.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "console/plain.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morv;
  if (size == 0) return 0;
  // The first byte chooses, line by line, between the two reads.
  const std::uint8_t pattern = data[0];
  StringSource in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  StringSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(0);
  Console con(backend, clock);
  try {
    for (int i = 0;; ++i) {
      if ((pattern >> (i % 8)) & 1) {
        Str255 line;
        con.ReadLine(line);
        Check(line.size() <= Console::kLineLimit);
        for (char c : line.view()) {
          const auto b = static_cast<std::uint8_t>(c);
          Check(b >= 32 && b != 127);
        }
      } else {
        (void)con.ReadNumber();
      }
    }
  } catch (const EndOfInput&) {
  }
  con.Show();
  // What the plain console writes never holds an escape or other control byte.
  for (char c : out.data()) {
    const auto b = static_cast<std::uint8_t>(c);
    Check(b >= 32 || b == 7 || b == 8 || b == 10 || b == 13);
  }
  return 0;
}
