// Every table and shared value of the game, in one place. Operations are small
// functions over a Device (this state, the console and the file layer); tests
// build a fresh one. Rows are reached only through the accessors below, which
// keep any row number outside a table away from every other table.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/str255.h"
#include "words/files.h"

namespace morv {

class Console;

// Texts of 0 to 255 bytes in rows 0..n-1, one after another at one stride:
// the longest text written so far, rounded up to 16 bytes. Rows of a fixed
// 256 bytes kept the tables' short words in pages that were mostly tails.
// A row outside reads as empty and takes no writes.
class TextRows {
 public:
  static constexpr std::size_t kMax = Str255::kMax;

  explicit TextRows(std::size_t rows) : TextRows(rows, 16) {}
  TextRows(const TextRows& other);
  TextRows& operator=(const TextRows& other);
  // What is moved from reads as no rows at all.
  TextRows(TextRows&& other) noexcept
      : rows_(std::exchange(other.rows_, 0)), stride_(other.stride_), store_(std::move(other.store_)) {}
  TextRows& operator=(TextRows&& other) noexcept {
    rows_ = std::exchange(other.rows_, 0);
    stride_ = other.stride_;
    store_ = std::move(other.store_);
    return *this;
  }
  ~TextRows() = default;

  [[nodiscard]] std::size_t rows() const { return rows_; }
  [[nodiscard]] std::string_view operator[](std::size_t i) const {
    if (i >= rows_) return {};
    return {Text(i), static_cast<std::size_t>(Lengths()[i])};
  }
  // `text` may be one of these rows, or lie in one; past 255 bytes it is cut.
  void Set(std::size_t i, std::string_view text) { Put(i, text, false); }
  // The same, upper-cased as the game upper-cases (only a..z change).
  void SetUpper(std::size_t i, std::string_view text) { Put(i, text, true); }

 private:
  // The lengths first, then the rows at the stride.
  [[nodiscard]] std::size_t Head() const { return (rows_ + 15) & ~std::size_t{15}; }
  [[nodiscard]] std::uint8_t* Lengths() const { return reinterpret_cast<std::uint8_t*>(store_.get()); }
  [[nodiscard]] char* Text(std::size_t i) const { return store_.get() + Head() + i * stride_; }
  TextRows(std::size_t rows, std::size_t stride);
  void CopyRows(const TextRows& other);  // of as many rows, at any stride
  void Put(std::size_t i, std::string_view text, bool upper) {
    if (i >= rows_) return;
    const std::size_t n = std::min(text.size(), kMax);
    if (n > stride_) {
      Widen(i, text.substr(0, n), upper);
      return;
    }
    char* to = Text(i);
    if (upper) {
      for (std::size_t k = 0; k < n; ++k) to[k] = UpperAscii(text[k]);
    } else if (n != 0) {
      std::memmove(to, text.data(), n);  // an empty text may have no data at all
    }
    Lengths()[i] = static_cast<std::uint8_t>(n);
  }
  // Makes the stride fit `text`, then writes it into row i.
  void Widen(std::size_t i, std::string_view text, bool upper);

  std::size_t rows_ = 0;
  std::size_t stride_ = 16;
  std::unique_ptr<char[]> store_;
};

// A table of texts with rows First..Last. A row outside reads as empty and
// takes no writes. Fill gives a run of rows one text, kept once: a filled row
// reads as that text until it is written.
template <int First, int Last>
class Table {
 public:
  static constexpr int kFirst = First;
  static constexpr int kLast = Last;
  static_assert(Last - First < 64, "a filled row is one bit of a word");

  [[nodiscard]] static constexpr bool Has(int row) { return row >= First && row <= Last; }
  [[nodiscard]] std::string_view operator[](int row) const {
    if (!Has(row)) return {};
    return rows_[(filled_ & Bit(row)) != 0 ? kFillRow : Index(row)];
  }
  void Set(int row, std::string_view text) { Write(row, text, false); }
  // The same, upper-cased as the game upper-cases.
  void SetUpper(int row, std::string_view text) { Write(row, text, true); }
  // Rows first..last (within the table) read as `text` from now on.
  void Fill(int first, int last, std::string_view text) {
    first = std::max(first, First);
    last = std::min(last, Last);
    if (first > last) return;
    ++writes_;
    const std::uint64_t run = (~std::uint64_t{0} >> (63 - (last - first))) << (first - First);
    // Rows filled before and outside the run keep the old text.
    for (std::uint64_t rest = filled_ & ~run; rest != 0; rest &= rest - 1) {
      rows_.Set(static_cast<std::size_t>(std::countr_zero(rest)), rows_[kFillRow]);
    }
    rows_.Set(kFillRow, text);
    filled_ = run;
  }
  // Counts the writes: while it stands still, no row changed.
  [[nodiscard]] std::uint64_t writes() const { return writes_; }

 private:
  static constexpr std::size_t kRows = static_cast<std::size_t>(Last - First + 1);
  static constexpr std::size_t kFillRow = kRows;  // the filled rows' text
  static constexpr std::size_t Index(int row) { return static_cast<std::size_t>(row - First); }
  static constexpr std::uint64_t Bit(int row) { return std::uint64_t{1} << Index(row); }
  void Write(int row, std::string_view text, bool upper) {
    if (!Has(row)) return;
    ++writes_;
    filled_ &= ~Bit(row);
    if (upper) {
      rows_.SetUpper(Index(row), text);
    } else {
      rows_.Set(Index(row), text);
    }
  }
  TextRows rows_{kRows + 1};
  std::uint64_t filled_ = 0;  // bit r - First: row r reads as the fill
  std::uint64_t writes_ = 0;
};

// A row of Targets, and what it reads as.
struct TargetRow {
  Str255 name;
  Str255 subject;
  Str255 possessive;
};
struct TargetTexts {
  std::string_view name;
  std::string_view subject;
  std::string_view possessive;
};
inline TargetTexts TextsOf(const TargetRow& r) { return {r.name, r.subject, r.possessive}; }
inline TargetRow RowOf(const TargetTexts& t) { return {t.name, t.subject, t.possessive}; }

// A row of Nouns, and what it reads as.
struct NounRow {
  Str255 noun;
  Str255 modifier;
};
struct NounTexts {
  std::string_view noun;
  std::string_view modifier;
};
inline NounTexts TextsOf(const NounRow& r) { return {r.noun, r.modifier}; }
inline NounRow RowOf(const NounTexts& t) { return {t.noun, t.modifier}; }

// A table of records with rows 1..N whose rows can refer to a list of texts
// kept elsewhere (a built-in one): such a row reads as that list's row, and
// takes its own copy only when it is written. The table's own rows are made
// at the first write: a game that only reads the list keeps none of them in
// memory. Outside rows read as an empty record and take no writes.
template <typename Row, typename Texts, int N>
class ReferringTable {
 public:
  static_assert(N <= 64, "a referring row is one bit of a word");
  using List = std::array<Texts, static_cast<std::size_t>(N)>;

  ReferringTable() = default;
  ReferringTable(const ReferringTable& other)
      : rows_(other.rows_ ? std::make_unique<std::array<Row, static_cast<std::size_t>(N)>>(*other.rows_) : nullptr),
        list_(other.list_),
        referring_(other.referring_),
        writes_(other.writes_) {}
  ReferringTable& operator=(const ReferringTable& other) {
    if (this != &other) *this = ReferringTable(other);
    return *this;
  }
  ReferringTable(ReferringTable&&) noexcept = default;
  ReferringTable& operator=(ReferringTable&&) noexcept = default;
  ~ReferringTable() = default;

  [[nodiscard]] static constexpr bool Has(int row) { return row >= 1 && row <= N; }
  // What the row reads as; the texts stand until the table is next written.
  [[nodiscard]] Texts operator[](int row) const {
    if (!Has(row)) return {};
    if ((referring_ & Bit(row)) != 0) return (*list_)[Index(row)];
    return rows_ ? TextsOf((*rows_)[Index(row)]) : Texts{};
  }
  // Throws std::bad_alloc when the rows cannot be made.
  Row* Slot(int row) {
    if (!Has(row)) return nullptr;
    ++writes_;
    if (!rows_) rows_ = std::make_unique<std::array<Row, static_cast<std::size_t>(N)>>();
    Row& r = (*rows_)[Index(row)];
    if ((referring_ & Bit(row)) != 0) {
      r = RowOf((*list_)[Index(row)]);
      referring_ &= ~Bit(row);
    }
    return &r;
  }
  // Every row reads as its row of `list` from now on, until it is written;
  // `list` must outlive the table.
  void Refer(const List& list) {
    ++writes_;
    list_ = &list;
    referring_ = kAll;
  }
  // Counts the writes (rows handed out for writing included): while it
  // stands still, no row changed.
  [[nodiscard]] std::uint64_t writes() const { return writes_; }

 private:
  static constexpr std::uint64_t kAll = ~std::uint64_t{0} >> (64 - N);
  static constexpr std::size_t Index(int row) { return static_cast<std::size_t>(row - 1); }
  static constexpr std::uint64_t Bit(int row) { return std::uint64_t{1} << Index(row); }
  std::unique_ptr<std::array<Row, static_cast<std::size_t>(N)>> rows_;  // none until a row is written
  const List* list_ = nullptr;
  std::uint64_t referring_ = 0;  // bit r - 1: row r reads as the list's
  std::uint64_t writes_ = 0;
};

struct State {
  // The word tables.
  Table<0, 40> memory;   // remembered lines; rows 1..40 go to the file "memory", row 0 lives for the run
  Table<1, 21> bird;     // words that count as repetition, and Ed's objects
  ReferringTable<TargetRow, TargetTexts, 10> targets;  // the cast that can be addressed; row 1 is the user
  ReferringTable<NounRow, NounTexts, 20> nouns;         // noun phrases and the modifiers put in front of nouns
  Table<1, 20> verns;    // verb phrases
  Table<1, 20> maggot;   // learned words and phrases that open composed sentences
  Table<1, 5> ed_first;  // first halves of Ed's gibberish
  Table<1, 5> ed_second; // second halves of Ed's gibberish
  Table<1, 20> nord;     // words put between a name and a verb phrase
  Table<1, 20> actions;  // the command words; row k calls dialogue k

  // Shared texts.
  Str255 target;        // the character addressed or acted upon
  Str255 input_line;    // the line under analysis
  Str255 word_buffer;   // after analysis: the line's last word, upper-cased
  Str255 control_word;  // the text tested for the control words
  Str255 user_name;     // the name from the name dialog
  Str255 name_reply;    // the upper-cased answer to the name question
  Str255 actor;         // the character who acts in a character action
  Str255 final_mark;    // the last character of a line, only while punctuation replies run

  // Shared numbers (16-bit, wrapping by explicit conversion).
  std::int16_t dose_count = 0;       // acid hits the user has taken; over 20 ends the run
  std::int16_t actor_index = 0;      // the actor drawn last, 0..6
  std::int16_t turn = 0;             // 0..19, advanced twice per main cycle
  std::int16_t char_index = 0;       // character position of the analysis loops; the cycle's draws
  std::int16_t row_index = 0;        // row counter of the table loops
  std::int16_t repeat_count = 0;     // analysed last words that matched a Bird row
  std::int16_t scratch_index = 0;    // Ed's pair loop, the old man's Ralph draw, Pete's rotating row
  std::int16_t answer_vern_row = 0;  // Verns row of answers 8..10, fixed at the first of them
  std::int16_t answer_noun_row = 0;  // Nouns row of answers 8..10; nothing sets it
  std::int16_t target_index = 0;     // Targets row of the last drawn target
  std::int16_t action_number = 0;    // the character action to perform, 0 for none
  std::int16_t noun_index = 0;       // noun row drawn by actions 1 and 9
  std::int16_t portal_counter = 0;   // entries into the portal; it plays at 0
  std::uint8_t run_state = 0;        // 5 while the run goes on, 0 to end after this main cycle
};

// Adds to a 16-bit value the way the game's integers wrap.
inline std::int16_t Add16(std::int16_t a, int b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) +
                                                              static_cast<std::uint16_t>(b)));
}

// The Name of a Targets row; row 0 gives Bird row 19, the slot before row 1.
std::string_view TargetName(const State& st, int row);
// The Noun of a Nouns row; row 0 gives "IT", the Subject of Targets row 10.
std::string_view NounOf(const State& st, int row);
// The Modifier of a Nouns row; outside rows are empty.
std::string_view ModifierOf(const State& st, int row);

// The built-in lists.
void FillNouns(State& st);
void FillEdWords(State& st);
void FillTargets(State& st);

// The rows of "actions" from its last read, and the file's stamp then.
struct KeptRows {
  static constexpr int kRows = 20;
  bool valid = false;
  FileStamp stamp;
  std::int64_t read_at = 0;  // FileSystem::Now just before that read
  TextRows rows{kRows};
  // actions.writes() right after the rows were last put in the table: while
  // it stands still, the table holds them still.
  std::uint64_t in_table = ~std::uint64_t{0};
};

// Which texts can equal a Bird row at all, told by their length and first
// character: most words then need no comparison with each row; and each row's
// length and first eight characters, so that a text is compared in full only
// with a row that has both the same. Made again whenever Bird was written since.
struct RowSieve {
  static constexpr int kRows = 21;
  std::uint64_t writes = ~std::uint64_t{0};  // bird.writes() when it was made
  std::array<std::uint64_t, 16> bits{};
  std::array<std::uint64_t, kRows> heads{};
  std::array<std::size_t, kRows> lengths{};
  static std::size_t Key(std::string_view text) {
    const auto first = text.empty() ? 0U : static_cast<unsigned char>(text[0]);
    return ((text.size() << 5) ^ first) & 1023U;
  }
  [[nodiscard]] bool MayHold(std::string_view text) const {
    const std::size_t k = Key(text);
    return (bits[k >> 6] >> (k & 63U) & 1U) != 0;
  }
  // Row i (0-based) of the rows sieved.
  void Add(std::size_t i, std::string_view row) {
    const std::size_t k = Key(row);
    bits[k >> 6] |= std::uint64_t{1} << (k & 63U);
    if (i < heads.size()) {
      heads[i] = Head8Of(row);
      lengths[i] = row.size();
    }
  }
  // How many of the rows, read again from `rows` where it takes more than
  // eight characters, equal `text`.
  template <typename Rows>
  [[nodiscard]] int Count(const Str255& text, const Rows& rows, int first_row) const {
    if (!MayHold(text.view())) return 0;
    const std::uint64_t head = text.Head8();
    const std::size_t n = text.size();
    int equal = 0;
    for (std::size_t i = 0; i < heads.size(); ++i) {
      if (heads[i] != head || lengths[i] != n) continue;
      if (n <= 8 || text == rows[first_row + static_cast<int>(i)]) ++equal;
    }
    return equal;
  }
};

// The Targets rows whose Name begins with each character: a line is compared
// only with the Names that begin as it does. Made again whenever Targets was
// written since.
struct NameIndex {
  std::uint64_t writes = ~std::uint64_t{0};  // targets.writes() when it was made
  std::array<std::uint16_t, 256> rows{};     // bit r - 1: row r
};

// What the game works on: the state, the console it talks through, and the files.
struct Device {
  Device(Console& c, FileSystem& f) : con(c), fs(f) {}
  State st;
  Console& con;
  FileSystem& fs;
  KeptRows actions_kept;  // "actions" is asked for at every main cycle and seldom changes
  RowSieve bird_sieve;    // every analysed line is compared with the Bird rows
  NameIndex names;        // and with the Names of Targets
};

}  // namespace morv
