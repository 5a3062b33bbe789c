#include "console/keys.h"

#include "console/byteruns.h"

#include "console/codepage.h"
#include "console/errors.h"

namespace morv {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

bool IsContinuation(std::uint8_t b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

std::optional<Key> KeyOfCharacter(char32_t cp) {
  if (cp >= 0x20 && cp <= 0x7E) return Key{Key::Kind::Char, static_cast<std::uint8_t>(cp)};
  switch (cp) {
    case 8:    // Backspace on some terminals, and Ctrl-H
    case 19:   // Ctrl-S
    case 127:  // what most terminals send for Backspace
      return Key{Key::Kind::Erase, 0};
    case 1:  // Ctrl-A
    case 27:
      return Key{Key::Kind::Clear, 0};
    case 10:
    case 13:
      return Key{Key::Kind::Enter, 0};
    default:
      break;
  }
  if (auto b = HighByteOfGlyph(cp)) return Key{Key::Kind::Char, *b};
  return std::nullopt;
}

std::optional<Key> KeyOfName(std::string_view name) {
  // The modifiers held, each at most once and in this order: "Ctrl+Alt+é".
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
  const auto held = [&name](std::string_view prefix, bool& flag) {
    if (name.size() > prefix.size() && name.starts_with(prefix)) {
      name.remove_prefix(prefix.size());
      flag = true;
    }
  };
  held("Ctrl+", ctrl);
  held("Alt+", alt);
  held("Meta+", meta);
  if (meta) return std::nullopt;  // the system's shortcuts
  if (ctrl && !alt) {
    // The three control keys of the line; every other one is the browser's (Ctrl-L, Ctrl-W...).
    if (name.size() != 1) return std::nullopt;
    switch (name[0]) {
      case 'c':
      case 'C':
        return Key{Key::Kind::Interrupt, 0};
      case 's':
      case 'S':
        return Key{Key::Kind::Erase, 0};
      case 'a':
      case 'A':
        return Key{Key::Kind::Clear, 0};
      default:
        return std::nullopt;
    }
  }
  // Ctrl with Alt is AltGr on some systems: the character it types counts.
  if (name == "Enter") return Key{Key::Kind::Enter, 0};
  if (name == "Backspace") return Key{Key::Kind::Erase, 0};
  if (name == "Escape") return Key{Key::Kind::Clear, 0};
  if (name == "ArrowUp") return Key{Key::Kind::Up, 0};
  if (name == "ArrowDown") return Key{Key::Kind::Down, 0};
  // One character, in UTF-8 and nothing more.
  const std::u32string cps = CodePointsOf(name);
  if (cps.size() != 1) return std::nullopt;
  // Alt with a plain letter is a menu's; Alt with anything else types that character.
  if (alt && !ctrl && cps[0] <= 0x7F) return std::nullopt;
  return KeyOfCharacter(cps[0]);
}

Keys KeyDecoder::Feed(std::uint8_t byte) {
  Keys out;
  if (TakeLineEnd(byte)) {
    // The line end, between keys: Enter from either source, as Ground makes it.
    out.push(Key{Key::Kind::Enter, 0});
    return out;
  }
  quiet_ = std::chrono::milliseconds{0};
  const bool enter = byte == '\n' || (byte == '\r' && source_ == Source::Terminal);
  in_line_ = !enter;
  if (state_ != State::Ground) {
    SequenceByte(byte, out);
  } else {
    Ground(byte, out);
  }
  return out;
}

void KeyDecoder::Ground(std::uint8_t b, Keys& out) {
  if (need_ > 0) {
    if (IsContinuation(b)) {
      cp_ = (cp_ << 6) | (b & 0x3FU);
      if (--need_ > 0) return;
      if (cp_ < min_ || cp_ > 0x10FFFF || (cp_ >= 0xD800 && cp_ <= 0xDFFF)) return;
      Character(cp_, out);
      return;
    }
    need_ = 0;  // any other byte ends an unfinished character, which is dropped
  }
  if (b >= 0x80) {
    // A lead byte starts a character; any other upper-half byte is dropped alone.
    need_ = Utf8Continuations(b, cp_, min_);
    return;
  }
  if (source_ == Source::Stream) {
    if (b == '\r') return;  // the CR of a CR LF line end
    if (auto key = KeyOfCharacter(b)) out.push(*key);
    return;
  }
  if (b == kEsc) {
    state_ = State::Escape;
    return;
  }
  if (b == 3) {  // Ctrl-C: a raw terminal hands it over as a byte
    out.push(Key{Key::Kind::Interrupt, 0});
    return;
  }
  if (b == 26) {  // Ctrl-Z, likewise
    out.push(Key{Key::Kind::Suspend, 0});
    return;
  }
  if (auto key = KeyOfCharacter(b)) out.push(*key);
}

void KeyDecoder::Character(char32_t cp, Keys& out) {
  if (source_ == Source::Terminal) {
    // The C1 forms of the introducers, as a terminal may send them in UTF-8.
    switch (cp) {
      case 0x9B:
        StartSequence(State::Sequence, false);
        return;
      case 0x8F:
        StartSequence(State::Sequence, true);
        return;
      case 0x90:  // DCS
      case 0x98:  // SOS
      case 0x9D:  // OSC
      case 0x9E:  // PM
      case 0x9F:  // APC
        StartSequence(State::String, false);
        return;
      default:
        break;
    }
  }
  if (auto key = KeyOfCharacter(cp)) out.push(*key);
}

void KeyDecoder::StartSequence(State state, bool ss3) {
  state_ = state;
  ss3_ = ss3;
  private_ = false;
  params_ = false;
  length_ = 0;
}

bool KeyDecoder::Breaks(std::uint8_t b) const {
  // Enter, Ctrl-C and Ctrl-Z are never swallowed, and an Escape starts something new.
  return b == '\r' || b == '\n' || b == 3 || b == 26 || b == kEsc;
}

void KeyDecoder::SequenceByte(std::uint8_t b, Keys& out) {
  switch (state_) {
    case State::Ground:
      Ground(b, out);
      return;
    case State::Escape:
      switch (b) {
        case '[':
          StartSequence(State::Sequence, false);
          return;
        case 'O':
          StartSequence(State::Sequence, true);
          return;
        case ']':  // OSC
        case 'P':  // DCS
        case 'X':  // SOS
        case '^':  // PM
        case '_':  // APC
          StartSequence(State::String, false);
          return;
        default:
          // An Escape followed by anything else stood alone (Alt-x comes as Escape, x).
          out.push(Key{Key::Kind::Clear, 0});
          state_ = State::Ground;
          Ground(b, out);
          return;
      }
    case State::Sequence:
      if (b < 0x20 || b >= 0x7F) {
        // Not of the grammar: the sequence is dropped and the byte read as a key.
        EndSequence();
        Ground(b, out);
        return;
      }
      if (++length_ > kSequenceLimit) {
        EndSequence();
        return;
      }
      if (b <= 0x2F) {  // an intermediate
        private_ = true;
        return;
      }
      if (b <= 0x3F) {  // a parameter; < = > ? mark a private one
        params_ = true;
        if (b >= 0x3C) private_ = true;
        return;
      }
      EndSequence();  // the final byte
      if (private_) return;
      if (b == 'A') out.push(Key{Key::Kind::Up, 0});
      if (b == 'B') out.push(Key{Key::Kind::Down, 0});
      if (ss3_ && b == 'M') out.push(Key{Key::Kind::Enter, 0});  // Enter of the keypad
      if (ss3_ && !params_ && b >= 'j' && b <= 'y') {
        // The numeric keypad in application mode: * + , - . / and the digits.
        out.push(Key{Key::Kind::Char, static_cast<std::uint8_t>(b - 'j' + '*')});
      }
      if (!ss3_ && !params_ && b == 'M') {
        // An X10 mouse report: three characters of button and position follow.
        state_ = State::Mouse;
        mouse_left_ = 3;
        mouse_need_ = 0;
      }
      return;
    case State::String:
      if (Breaks(b)) {
        EndSequence();
        if (b == kEsc) {
          state_ = State::StringEsc;
          return;
        }
        Ground(b, out);
        return;
      }
      if (b == 0x07 || ++length_ > kSequenceLimit) EndSequence();  // BEL ends it too
      return;
    case State::StringEsc:
      state_ = State::Ground;
      if (b == '\\') return;  // ST: the string is over
      // The Escape began something new.
      state_ = State::Escape;
      SequenceByte(b, out);
      return;
    case State::Mouse:
      if (!MouseByte(b)) Ground(b, out);
      return;
  }
}

bool KeyDecoder::MouseByte(std::uint8_t b) {
  // The report's characters are bytes from 32 up, or UTF-8 in the extended
  // form; a control byte cannot be one of them and ends the report.
  if (b < 0x20) {
    state_ = State::Ground;
    return false;
  }
  if (mouse_need_ > 0) {
    if (IsContinuation(b)) {
      if (--mouse_need_ == 0 && --mouse_left_ == 0) state_ = State::Ground;
      return true;
    }
    // The lead byte was a character by itself.
    mouse_need_ = 0;
    if (--mouse_left_ == 0) {
      state_ = State::Ground;
      return false;
    }
  }
  char32_t bits = 0;
  char32_t min = 0;
  mouse_need_ = Utf8Continuations(b, bits, min);
  if (mouse_need_ == 0 && --mouse_left_ == 0) state_ = State::Ground;
  return true;
}

Keys KeyDecoder::TimePassed(std::chrono::milliseconds waited) {
  Keys out;
  if (state_ == State::Ground || source_ == Source::Stream) return out;
  quiet_ += waited;
  if (quiet_ < delay_) return out;
  // Nothing followed: an Escape was typed alone; an unfinished sequence is dropped.
  if (state_ == State::Escape || state_ == State::StringEsc) out.push(Key{Key::Kind::Clear, 0});
  state_ = State::Ground;
  return out;
}

std::optional<std::chrono::milliseconds> KeyDecoder::WaitLeft() const {
  if (state_ == State::Ground) return std::nullopt;
  return quiet_ >= delay_ ? std::chrono::milliseconds{0} : delay_ - quiet_;
}

std::optional<Key> TypeAhead::Take(int pending_signal) {
  ThrowForSignal(pending_signal);
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace morv
