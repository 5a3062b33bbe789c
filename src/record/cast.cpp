#include "record/cast.h"

#include <cerrno>
#include <cstdio>

#include "console/codepage.h"
#include "console/errors.h"

namespace morv {
namespace {

// The screen's colours (0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey) in ANSI's order (red before blue).
constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(const Cell& c) {
  std::string s = "\x1b[0;";
  const int fg = c.fg & 15U;
  s += std::to_string(fg >= 8 ? 90 + kAnsi[static_cast<std::size_t>(fg - 8)] : 30 + kAnsi[static_cast<std::size_t>(fg)]);
  s += ';';
  s += std::to_string(40 + kAnsi[static_cast<std::size_t>(c.bg & 7U)]);
  if (c.blink) s += ";5";
  return s + "m";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

CastWriter::CastWriter(ByteSink& out, std::function<double()> seconds) : out_(out), seconds_(std::move(seconds)) {
  // A cell no frame can have drawn, so that the first frame draws every one.
  for (Cell& c : shown_) c = Cell{0, 16, 8, false};
  Put("{\"version\": 2, \"width\": 80, \"height\": 25, \"env\": {\"TERM\": \"xterm-256color\"}}\n");
}

void CastWriter::Put(const std::string& line) {
  if (error_number_ != 0) return;
  try {
    out_.Write(line);
  } catch (const IoError& e) {
    // A full disk under the recording is no reason to end the game.
    error_number_ = e.error_number > 0 ? e.error_number : EIO;
  }
}

void CastWriter::Frame() {
  std::string text;
  const Cell* attributes = nullptr;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    // Each row that changed is written again from its first changed cell to
    // its last, so that its text reads whole in the recording.
    int first = 0;
    int last = 0;
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      // The last cell of the last row is left alone: writing it would scroll the terminal.
      if (row == ScreenModel::kRows && col == ScreenModel::kCols) break;
      if (model_.At(col, row) == shown_[static_cast<std::size_t>((row - 1) * ScreenModel::kCols + (col - 1))]) continue;
      if (first == 0) first = col;
      last = col;
    }
    if (first == 0) continue;
    text += "\x1b[" + std::to_string(row) + ";" + std::to_string(first) + "H";
    for (int col = first; col <= last; ++col) {
      const Cell& c = model_.At(col, row);
      if (attributes == nullptr || attributes->fg != c.fg || attributes->bg != c.bg || attributes->blink != c.blink) {
        text += Sgr(c);
      }
      attributes = &c;
      AppendUtf8(text, c.ch == 0 ? U' ' : GlyphOf(c.ch));
      shown_[static_cast<std::size_t>((row - 1) * ScreenModel::kCols + (col - 1))] = c;
    }
  }
  if (text.empty() && model_.col() == cursor_col_ && model_.row() == cursor_row_) return;
  cursor_col_ = model_.col();
  cursor_row_ = model_.row();
  text += "\x1b[" + std::to_string(cursor_row_) + ";" + std::to_string(cursor_col_) + "H";
  double t = seconds_();
  if (t < last_) t = last_;
  last_ = t;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", t);
  Put(std::string("[") + stamp + ", \"o\", " + JsonString(text) + "]\n");
}

void CastWriter::Finish() {
  Frame();
  // The terminal's colours back as they were.
  double t = seconds_();
  if (t < last_) t = last_;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.6f", t);
  Put(std::string("[") + stamp + ", \"o\", " + JsonString("\x1b[0m\r\n") + "]\n");
}

}  // namespace morv
