#include "words/state.h"

namespace morv {

namespace {

std::size_t StrideFor(std::size_t length) { return std::max<std::size_t>(16, (length + 15) & ~std::size_t{15}); }

}  // namespace

TextRows::TextRows(std::size_t rows, std::size_t stride)
    : rows_(rows), stride_(stride), store_(new char[Head() + rows * stride]) {  // NOLINT: left unset, as rows are
  std::memset(Lengths(), 0, rows_);
}

TextRows::TextRows(const TextRows& other) : TextRows(other.rows_, other.stride_) { CopyRows(other); }

TextRows& TextRows::operator=(const TextRows& other) {
  if (this != &other) *this = TextRows(other);
  return *this;
}

// Only what the rows hold: the rest of each row was never written.
void TextRows::CopyRows(const TextRows& other) {
  std::memcpy(Lengths(), other.Lengths(), rows_);
  for (std::size_t i = 0; i < rows_; ++i) std::memcpy(Text(i), other.Text(i), Lengths()[i]);
}

void TextRows::Widen(std::size_t i, std::string_view text, bool upper) {
  TextRows wider(rows_, StrideFor(text.size()));
  wider.CopyRows(*this);
  // Written while the old rows still stand: `text` may lie in one of them.
  char* to = wider.Text(i);
  for (std::size_t k = 0; k < text.size(); ++k) to[k] = upper ? UpperAscii(text[k]) : text[k];
  wider.Lengths()[i] = static_cast<std::uint8_t>(text.size());
  *this = std::move(wider);
}

}  // namespace morv
