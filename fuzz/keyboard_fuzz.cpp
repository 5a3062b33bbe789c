// Arbitrary bytes as keyboard input, three ways: the plain console's lines
// through ReadLine and ReadNumber; the terminal's key decoder, byte by byte
// with time passing in between, checked key by key; and the console reading
// lines from that decoder, with the arrows recalling earlier lines.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/errors.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/backends/plain.h"

namespace {

using namespace morv;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckKeys(const Keys& keys) {
  Check(keys.size() <= 2);
  for (const Key& k : keys) {
    if (k.kind == Key::Kind::Char) Check((k.ch >= 32 && k.ch <= 126) || k.ch >= 128);
  }
}

// A line as read: at most 126 characters, none of them a control byte.
void CheckLine(const Str255& line) {
  Check(line.size() <= Console::kLineLimit);
  for (char c : line.view()) {
    const auto b = static_cast<std::uint8_t>(c);
    Check(b >= 32 && b != 127);
  }
}

bool Has(const Keys& keys, Key::Kind kind) {
  for (const Key& k : keys) {
    if (k.kind == kind) return true;
  }
  return false;
}

// The plain console from a pipe, as scripts use it.
void PlainLines(std::uint8_t pattern, std::string_view input) {
  StringSource in{std::string(input)};
  StringSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(0);
  Console con(backend, clock);
  try {
    for (int i = 0;; ++i) {
      if ((pattern >> (i % 8)) & 1) {
        Str255 line;
        con.ReadLine(line);
        CheckLine(line);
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
}

// Every byte at or above 0xF8 is taken as "no byte came for (b - 0xF8) * 10 ms"
// as well as fed, so the Escape timeout is reached from both sides.
std::chrono::milliseconds QuietOf(std::uint8_t b) { return std::chrono::milliseconds((b - 0xF8) * 10); }

// The terminal's decoder: Enter, Ctrl-C and Ctrl-Z are never swallowed, whatever
// sequence they turn up in, and time settles whatever waits on it.
void TerminalKeys(std::string_view input) {
  KeyDecoder dec(KeyDecoder::Source::Terminal);
  for (char c : input) {
    const auto b = static_cast<std::uint8_t>(c);
    const Keys keys = dec.Feed(b);
    CheckKeys(keys);
    if (b == '\r' || b == '\n') Check(Has(keys, Key::Kind::Enter));
    if (b == 3) Check(Has(keys, Key::Kind::Interrupt));
    if (b == 26) Check(Has(keys, Key::Kind::Suspend));
    if (b >= 0xF8) CheckKeys(dec.TimePassed(QuietOf(b)));
  }
  if (const auto left = dec.WaitLeft()) {
    CheckKeys(dec.TimePassed(*left));
    Check(!dec.WaitLeft().has_value());
  }
  Check(dec.TimePassed(std::chrono::hours(1)).empty());
  // Whatever came before, a printable byte is now itself.
  const Keys after = dec.Feed('x');
  Check(after.size() == 1 && after[0] == (Key{Key::Kind::Char, 'x'}));
}

// Lines read from the terminal's decoder, the arrows walking the history.
class DecodedBytes final : public Backend {
 public:
  explicit DecodedBytes(std::string_view input) : input_(input) {}
  // The echo of the recalled lines goes to a screen, as on the terminal.
  OutputSink* Output() override { return &screen_; }
  void WaitUntil(SteadyTime) override {}
  Key NextKey() override {
    for (;;) {
      if (next_ < keys_.size()) return keys_[next_++];
      next_ = 0;
      if (input_.empty()) {
        keys_ = dec_.TimePassed(KeyDecoder::kEscapeDelay);
        if (keys_.empty()) throw EndOfInput{};
        continue;
      }
      const auto b = static_cast<std::uint8_t>(input_.front());
      input_.remove_prefix(1);
      keys_ = dec_.Feed(b);
      if (keys_.empty() && b >= 0xF8) keys_ = dec_.TimePassed(QuietOf(b));
    }
  }

 private:
  std::string_view input_;
  ScreenModel screen_;
  KeyDecoder dec_{KeyDecoder::Source::Terminal};
  Keys keys_;
  std::size_t next_ = 0;
};

void RecalledLines(std::string_view input) {
  DecodedBytes backend(input);
  VirtualClock clock(0);
  Console con(backend, clock);
  try {
    for (;;) {
      Str255 line;
      con.ReadLine(line);
      CheckLine(line);
    }
  } catch (const EndOfInput&) {
  } catch (const Interrupted&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses, line by line, between the two plain reads.
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  PlainLines(data[0], input);
  TerminalKeys(input);
  RecalledLines(input);
  (void)KeyOfName(input.substr(0, 8));
  return 0;
}
