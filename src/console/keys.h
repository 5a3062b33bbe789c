// The meaning of keys, the same on every console: bytes (or a browser's key
// names) in, keys of the line out. Pure: no input, no output, no clock; the
// time that passes reaches it as an input, so both sides of the Escape
// timeout can be tested.
//
// How a backend uses it:
//   KeyDecoder keys(KeyDecoder::Source::Terminal);
//   for every byte read:           for (Key k : keys.Feed(byte)) Take(k);
//   when no byte came for a while: for (Key k : keys.TimePassed(waited)) Take(k);
//   keys.WaitLeft() is how long a read may wait before TimePassed has something
//   to say (an Escape typed alone becomes Clear once kEscapeDelay has passed).
// A backend whose input comes as key names or characters (a web page) needs no
// decoder: KeyOfName("ArrowUp"), KeyOfName("é"), KeyOfName("Ctrl+c").
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "console/byteruns.h"

namespace morv {

struct Key {
  enum class Kind : std::uint8_t {
    Char,       // a character of the line: `ch` is a byte 32..126 or 128..255
    Erase,      // Backspace, Ctrl-H, Ctrl-S, Delete (127): the last character goes
    Clear,      // Escape, Ctrl-A: the whole line goes
    Enter,      // the line is done
    Up,         // the arrow keys: an earlier line, a later one
    Down,
    Interrupt,  // Ctrl-C on a raw terminal or a page: the game ends at once
    Suspend,    // Ctrl-Z on a raw terminal: the game steps aside for the shell until `fg`
  };
  Kind kind = Kind::Enter;
  std::uint8_t ch = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

// The keys one input completed: none, one, or two (an Escape that turned out
// to stand alone, then the key after it).
class Keys {
 public:
  void push(Key k) {
    if (n_ < keys_.size()) keys_[n_++] = k;
  }
  [[nodiscard]] const Key* begin() const { return keys_.data(); }
  [[nodiscard]] const Key* end() const { return keys_.data() + n_; }
  [[nodiscard]] std::size_t size() const { return n_; }
  [[nodiscard]] bool empty() const { return n_ == 0; }
  [[nodiscard]] const Key& operator[](std::size_t i) const { return keys_[i]; }

 private:
  std::array<Key, 2> keys_{};
  std::size_t n_ = 0;
};

// What one typed character (a code point) means: 32..126 itself, a character
// whose code page 437 glyph is a byte 128..255 that byte, 8, 19 and 127 Erase,
// 1 and 27 Clear, 10 and 13 Enter; anything else is no key.
std::optional<Key> KeyOfCharacter(char32_t cp);

// A key by a browser's name for it ("Enter", "Backspace", "Escape", "ArrowUp",
// "ArrowDown"), or a name that is one character in UTF-8 (what a browser names
// a printable key), through KeyOfCharacter; other names are no key. The
// modifiers held come first, in this order: "Ctrl+", "Alt+", "Meta+". Ctrl
// alone with c is Interrupt, with s Erase, with a Clear, with anything else no
// key (the browser's); Meta is never a key; Alt alone with an ASCII character
// is no key; Ctrl with Alt (AltGr) is the key of what follows.
std::optional<Key> KeyOfName(std::string_view name);

class KeyDecoder {
 public:
  enum class Source : std::uint8_t {
    // Lines from a pipe or a file: LF ends a line, CR is dropped, Escape clears
    // at once, no control sequence is recognised, byte 3 is no key.
    Stream,
    // Keys from a terminal: CR or LF is Enter, byte 3 is Interrupt, 26 Suspend, and Escape
    // may start a control sequence (dropped whole, except the arrows Up and
    // Down); an Escape with nothing behind it clears once kEscapeDelay passed.
    Terminal,
  };

  // How long an Escape waits for the rest of a sequence; terminals send a
  // sequence in one write, so a few tens of milliseconds tell the two apart.
  static constexpr std::chrono::milliseconds kEscapeDelay{50};
  // The longest control sequence: one that runs on past it is dropped and what
  // follows is read as keys again.
  static constexpr int kSequenceLimit = 256;

  explicit KeyDecoder(Source source = Source::Stream, std::chrono::milliseconds escape_delay = kEscapeDelay)
      : source_(source), delay_(escape_delay) {}

  // One byte of input, and the keys it completes.
  Keys Feed(std::uint8_t byte);
  // Time went by with no byte: an Escape waiting alone becomes Clear, an
  // unfinished sequence is dropped.
  Keys TimePassed(std::chrono::milliseconds waited);
  // How long a read may wait before TimePassed has a key to give; nullopt
  // when nothing is waiting on time.
  [[nodiscard]] std::optional<std::chrono::milliseconds> WaitLeft() const;

  // True while a line has begun (some byte of it was fed since the last Enter).
  [[nodiscard]] bool in_line() const { return in_line_; }
  // True when nothing is half-read: then every byte 32..126 is exactly the key
  // Char of itself, so a caller may take a run of them without feeding each.
  [[nodiscard]] bool at_rest() const { return state_ == State::Ground && need_ == 0; }
  // Takes the leading bytes 32..126 of `bytes` as fed (only at rest; 0 otherwise)
  // and says how many; each one is the key Char of that byte.
  std::size_t TakePrintableRun(std::string_view bytes) {
    if (!at_rest()) return 0;
    const std::size_t n = PrintableRun(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (n > 0) {
      in_line_ = true;
      quiet_ = std::chrono::milliseconds{0};
    }
    return n;
  }
  // Takes a line end that comes between keys (only at rest; false otherwise):
  // the same as feeding it, which gives Enter alone.
  bool TakeLineEnd(std::uint8_t byte) {
    if (byte != '\n' || !at_rest()) return false;
    in_line_ = false;
    quiet_ = std::chrono::milliseconds{0};
    return true;
  }

 private:
  enum class State : std::uint8_t {
    Ground,    // between keys (perhaps inside a UTF-8 character)
    Escape,    // an Escape, waiting to see what follows
    Sequence,  // CSI or SS3: parameters and intermediates until a final byte
    String,    // OSC, DCS, SOS, PM, APC: until BEL or ST
    StringEsc, // an Escape inside a string: ST if a backslash follows
    Mouse,     // the three characters of an X10 mouse report
  };

  void Ground(std::uint8_t byte, Keys& out);
  void Character(char32_t cp, Keys& out);
  void SequenceByte(std::uint8_t byte, Keys& out);
  // False when the byte is no part of the report and is to be read as a key.
  bool MouseByte(std::uint8_t byte);
  void StartSequence(State state, bool ss3);
  void EndSequence() { state_ = State::Ground; }
  // A byte that ends any sequence it turns up in, whatever the grammar says.
  [[nodiscard]] bool Breaks(std::uint8_t byte) const;

  Source source_;
  std::chrono::milliseconds delay_;
  State state_ = State::Ground;
  std::chrono::milliseconds quiet_{0};  // time since the last byte
  // UTF-8 in progress
  char32_t cp_ = 0;
  int need_ = 0;      // continuation bytes still expected
  char32_t min_ = 0;  // smallest code point the character may encode
  // control sequence in progress
  int length_ = 0;        // bytes of it so far
  bool ss3_ = false;      // SS3 rather than CSI
  bool private_ = false;  // a private marker or an intermediate: no arrow
  bool params_ = false;   // any parameter byte
  int mouse_left_ = 0;    // X10 report characters still to come
  int mouse_need_ = 0;    // continuation bytes of the report's current character
  bool in_line_ = false;
};

// Keys typed while the program wrote or paused, kept for the next read. A
// signal that came from outside wins over them: a SIGINT sent while a paste
// is still waiting ends the game before any of it is read.
class TypeAhead {
 public:
  static constexpr std::size_t kLimit = 4096;  // keys kept; a paste beyond this is dropped

  void Keep(const Key& key) {
    if (keys_.size() < kLimit) keys_.push_back(key);
  }
  // The next key, or nullopt when none is kept. Throws Interrupted when
  // `pending_signal` is SIGINT, Terminated for any other signal (0: none).
  std::optional<Key> Take(int pending_signal);
  [[nodiscard]] bool empty() const { return keys_.empty(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace morv
