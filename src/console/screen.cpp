/*
 * Bytes change the cells at one shared cursor, in the colours set last. Moving down from the
 * bottom row goes through LineDown to Scroll, which turns a ring of rows instead of copying them.
 * Scrolls, clearings and bells are noted alongside, for a drawing to pick up later.
 */
#include "console/screen.h"

namespace morv {

ScreenModel::ScreenModel() { Clear(); }

void ScreenModel::Put(std::uint8_t byte) {
  switch (byte) {
    case 7:
      if (bells_ < kMaxBells) ++bells_;
      return;
    case 8:
      if (col_ > 1) --col_;
      return;
    case 10:
      LineDown();
      return;
    case 13:
      col_ = 1;
      return;
    default:
      break;
  }
  Row(row_)[static_cast<std::size_t>(col_ - 1)] = Cell{byte, fg_, bg_, blink_};
  // The wrap happens at once, not at the next byte: a character put at column 80 of row 25 already
  // scrolls.
  if (col_ == kCols) {
    col_ = 1;
    LineDown();
  } else {
    ++col_;
  }
}

void ScreenModel::Put(std::string_view text) {
  for (const char c : text) Put(static_cast<std::uint8_t>(c));
}

void ScreenModel::NewLine() {
  col_ = 1;
  LineDown();
}

void ScreenModel::EraseBack() {
  if (col_ > 1) {
    --col_;
  } else if (row_ > 1) {
    // The character before the cursor wrapped onto the row above.
    col_ = kCols;
    --row_;
  } else {
    return;
  }
  Row(row_)[static_cast<std::size_t>(col_ - 1)] = Blank();
}

void ScreenModel::LineDown() {
  if (row_ == kRows) {
    Scroll();
  } else {
    ++row_;
  }
}

void ScreenModel::Scroll() {
  // The old top row becomes the new bottom row, blank.
  cells_[top_].fill(Blank());
  // Row 25 is slot (top_ + 24) % 25, so with top_ going from 0 to 1 it becomes slot 0, just
  // blanked.
  top_ = (top_ + 1) % static_cast<std::size_t>(kRows);
  if (pending_scrolls_ < kRows) ++pending_scrolls_;
}

void ScreenModel::LineEdited(const LineEdit& edit) {
  // Erasing comes first, as the added characters belong where the erased ones stood.
  for (std::size_t i = 0; i < edit.erased; ++i) EraseBack();
  Put(edit.Added());
}

void ScreenModel::InterruptMark() {
  Put("^C");
  NewLine();
}

void ScreenModel::Clear() {
  for (auto& r : cells_) r.fill(Blank());
  top_ = 0;
  col_ = 1;
  row_ = 1;
  cleared_ = true;
  // Scrolls before a clearing no longer matter to a drawing; bells_ stays, so unrung bells are
  // kept.
  pending_scrolls_ = 0;
}

void ScreenModel::GotoXY(int col, int row) {
  if (col < 1 || col > kCols || row < 1 || row > kRows) return;
  col_ = col;
  row_ = row;
}

void ScreenModel::SetTextColor(int colour) {
  fg_ = static_cast<std::uint8_t>(colour & 0x0F);
  // Any bit above the low four means blink: 140 gives colour 12, blinking.
  blink_ = (colour & 0xFF) >= 16;
}

void ScreenModel::SetTextBackground(int colour) { bg_ = static_cast<std::uint8_t>(colour & 0x07); }

std::string ScreenModel::Dump() const {
  std::string out;
  for (int row = 1; row <= kRows; ++row) {
    for (const Cell& c : Row(row)) out.push_back(static_cast<char>(c.ch));
    out.push_back('\n');
  }
  return out;
}

std::string ScreenModel::RowText(int row) const {
  std::string out;
  for (const Cell& c : Row(row)) out.push_back(static_cast<char>(c.ch));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ScreenModel::RowColours(int row) const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const Cell& c : Row(row)) {
    out.push_back(kHex[c.fg & 15]);
    out.push_back(kHex[c.bg & 7]);
  }
  return out;
}

}  // namespace morv
