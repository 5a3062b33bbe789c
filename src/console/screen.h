// The 80x25 colour text screen as a pure model: cells, cursor, colours, wrap and
// scroll. It does no input or output: it is one of the console's output sinks,
// and the terminal and the page draw from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/output.h"

namespace morv {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  // 0..15
  std::uint8_t bg = 0;  // 0..7
  bool blink = false;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class ScreenModel final : public OutputSink {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  static constexpr int kMaxBells = 1 << 16;

  ScreenModel();

  // Writes one byte at the cursor; 7, 8, 10 and 13 act instead of showing.
  void Put(std::uint8_t byte);
  // The same for every byte of the text, a run of shown bytes at a time.
  void Put(std::string_view text);
  // The line end: column 1 of the next row, scrolling at the bottom.
  void NewLine();
  // Erases the character before the cursor, as line editing does.
  void EraseBack();
  void Clear();
  void GotoXY(int col, int row);  // 1-based; out of range does nothing
  void SetTextColor(int colour);
  void SetTextBackground(int colour);

  // As the console's output sink.
  void Text(std::string_view bytes) override { Put(bytes); }
  void LineEnd() override { NewLine(); }
  void LineEdited(const LineEdit& edit) override;
  void LineAccepted(std::string_view /*line*/) override { NewLine(); }
  void InterruptMark() override;
  void Cleared() override { Clear(); }
  void TextColourSet(int colour) override { SetTextColor(colour); }
  void TextBackgroundSet(int colour) override { SetTextBackground(colour); }
  void CursorMoved(int col, int row) override { GotoXY(col, row); }

  [[nodiscard]] int col() const { return col_; }
  [[nodiscard]] int row() const { return row_; }
  [[nodiscard]] std::uint8_t fg() const { return fg_; }
  [[nodiscard]] std::uint8_t bg() const { return bg_; }
  [[nodiscard]] bool blink() const { return blink_; }
  [[nodiscard]] const Cell& At(int col, int row) const {  // 1-based
    return Row(row)[static_cast<std::size_t>(col - 1)];
  }

  // What the terminal needs to draw only what changed since it last looked.
  // A model that nobody draws keeps counting: the counts stop at kRows
  // scrolls (more are a whole new screen to a drawing) and kMaxBells.
  [[nodiscard]] int pending_scrolls() const { return pending_scrolls_; }
  [[nodiscard]] bool cleared() const { return cleared_; }
  [[nodiscard]] int pending_bells() const { return bells_; }
  // Drawn: the scrolls and the clearing are in the picture, the bells not yet rung.
  void MarkDrawn() {
    pending_scrolls_ = 0;
    cleared_ = false;
  }
  void MarkShown() {
    MarkDrawn();
    bells_ = 0;
  }

  // The 25 rows as text (trailing blanks kept), one line each, for tests.
  [[nodiscard]] std::string Dump() const;
  // One row's text without trailing blanks.
  [[nodiscard]] std::string RowText(int row) const;
  // One row's colours as "fg/bg" letters in hex: "2" fg then "0" bg per cell.
  [[nodiscard]] std::string RowColours(int row) const;

 private:
  using RowCells = std::array<Cell, kCols>;
  // Screen rows are kept as a ring: a scroll moves where the top row is, not the rows.
  [[nodiscard]] const RowCells& Row(int row) const { return cells_[Physical(row)]; }
  RowCells& Row(int row) { return cells_[Physical(row)]; }
  [[nodiscard]] std::size_t Physical(int row) const {
    return (top_ + static_cast<std::size_t>(row - 1)) % static_cast<std::size_t>(kRows);
  }
  void LineDown();
  void Scroll();
  [[nodiscard]] Cell Blank() const { return Cell{' ', fg_, bg_, false}; }

  std::array<RowCells, kRows> cells_{};
  std::size_t top_ = 0;  // the ring slot of row 1
  int col_ = 1;
  int row_ = 1;
  std::uint8_t fg_ = 7;
  std::uint8_t bg_ = 0;
  bool blink_ = false;
  int pending_scrolls_ = 0;
  bool cleared_ = false;
  int bells_ = 0;
};

}  // namespace morv
