/*
 * Runs the same lines through the product's AnalyseLine and through a plain character-by-character
 * reading, and reports the first point where the two games part. CompareAnalyses builds two
 * separate games, gives both the same line, then compares how the analysis ended, the state as
 * text, the console's output and the word files. State carries over from line to line, so a result
 * can depend on the lines before it. The literal path calls the game's own ControlWords, EdBabble,
 * PunctuationReplies and SlashCommands; recognition, the split and the tally are what it works out
 * for itself.
 */
#include "support/literal_analysis.h"

#include <memory>
#include <sstream>

#include "console/backends/plain.h"
#include "console/console.h"
#include "console/errors.h"
#include "reading/reading.h"
#include "support/memfs.h"
#include "words/defaults.h"
#include "words/wordfiles.h"

namespace morv::test {
namespace {

// Changes only ASCII a to z; any other byte passes through as it is, whatever the locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Recognition skips these characters, so "e.d." builds the buffer "ED" and matches that name.
bool Mark(char c) { return c == '?' || c == '!' || c == '"' || c == '.'; }

}  // namespace

namespace {

template <int First, int Last>
void TableRows(const char* name, const Table<First, Last>& t, const TableRow& row) {
  // The bounds come from the table's own type, so a table is walked over its whole range, both
  // ends included.
  for (int r = First; r <= Last; ++r) row(std::string(name) + "[" + std::to_string(r) + "]", t[r]);
}

}  // namespace

void ForEachTableRow(const State& st, const TableRow& row) {
  TableRows("memory", st.memory, row);
  TableRows("bird", st.bird, row);
  TableRows("verns", st.verns, row);
  TableRows("maggot", st.maggot, row);
  TableRows("ed_first", st.ed_first, row);
  TableRows("ed_second", st.ed_second, row);
  TableRows("nord", st.nord, row);
  TableRows("actions", st.actions, row);
  for (int r = 1; r <= 10; ++r) {
    const std::string k = "targets[" + std::to_string(r) + "].";
    row(k + "name", st.targets[r].name);
    row(k + "subject", st.targets[r].subject);
    row(k + "possessive", st.targets[r].possessive);
  }
  for (int r = 1; r <= 20; ++r) {
    const std::string k = "nouns[" + std::to_string(r) + "].";
    row(k + "noun", st.nouns[r].noun);
    row(k + "modifier", st.nouns[r].modifier);
  }
}

void LiteralAnalyseLine(Device& d) {
  State& st = d.st;
  st.word_buffer.Clear();
  st.control_word.Clear();
  const std::string line = st.input_line.str();
  // The buffer is never cleared, so a name is recognised only from the start of the line. "ed ate"
  // sets the target at its second character, and the longer buffers that follow leave it set. If
  // several names match on the way, the last one stays.
  std::string buffer;
  for (const char c : line) {
    if (!Mark(c)) buffer.push_back(Upper(c));
    for (int row = 1; row <= 10; ++row) {
      if (buffer == st.targets[row].name) st.target = st.targets[row].name;
    }
  }
  st.word_buffer = buffer;
  // The split has to come before the tally, because it sets the control_word that the tally
  // compares and stores.
  LiteralSplitAndLearn(d);
  EdBabble(d);
  PunctuationReplies(d);
  SlashCommands(d);
  LiteralRepeatTally(d);
}

// Every word of a line goes to the same Maggot row, the one numbered by the line's length, with
// its closing space. "ed ate it" has 9 characters: row 9 gets "ED ", then "ATE ", Memory row 9
// gets the whole line, and control_word ends as "IT". After a trailing space control_word still
// holds the last word, since it is copied before the buffer is cleared.
void LiteralSplitAndLearn(Device& d) {
  State& st = d.st;
  st.word_buffer.Clear();
  st.control_word.Clear();
  // An empty line is learned as "...", in row 3. Recognition has already run by then, on the empty
  // text.
  if (st.input_line.empty()) st.input_line = "...";
  const std::string line = st.input_line.str();
  const auto length = static_cast<int>(line.size());
  for (int i = 1; i <= length; ++i) {
    // Set before ControlWords runs, so the shared position is current there and stays so if that
    // call leaves by an exception.
    st.char_index = static_cast<std::int16_t>(i);
    const char c = line[static_cast<std::size_t>(i - 1)];
    st.word_buffer.Append(Upper(c));
    st.control_word = st.word_buffer;
    ControlWords(d);
    if (c == ' ') {
      st.maggot.Set(length, st.word_buffer);
      st.word_buffer.Clear();
    }
    if (i == length) {
      // Comes after ControlWords has seen the last character: if that call throws, the line is not
      // learned.
      st.memory.Set(length, st.input_line);
    }
  }
  st.char_index = static_cast<std::int16_t>(length);
}

void LiteralRepeatTally(Device& d) {
  State& st = d.st;
  for (int row = 1; row <= 21; ++row) {
    st.row_index = static_cast<std::int16_t>(row);
    if (st.control_word == st.bird[row]) st.repeat_count = Add16(st.repeat_count, 1);
    // Overwrites Memory rows 1 to 21, including the line the split has just stored when it was at
    // most 21 characters long. A 30-character line keeps its row 30.
    st.memory.Set(row, st.control_word);
  }
  st.row_index = 21;
}

namespace {

// One of the two games.
// What the slash commands' dialogues read: the same answers in both.
std::string Answers() {
  std::string out;
  // The supply is finite, and each game reads its own copy. If one game reads more answers than
  // the other, its later answers shift too.
  for (int i = 0; i < 4000; ++i) out += i % 3 == 0 ? "ed\n" : (i % 3 == 1 ? "a rock\n" : "7\n");
  return out;
}

struct Game {
  explicit Game(std::uint32_t start_ms) : in(Answers()), backend(in, out), clock(start_ms), con(backend, clock) {
    // The files must be in place before the Load calls below.
    for (const DefaultWordFile& f : DefaultWordFiles()) fs.files[std::string(f.name)] = f.Text();
    device = std::make_unique<Device>(con, fs);
    FillTargets(device->st);
    FillNouns(device->st);
    FillEdWords(device->st);
    LoadActions(*device);
    LoadVerns(*device);
    LoadMaggot(*device);
    LoadNord(*device);
    LoadBird(*device);
    LoadMemory(*device);
  }
  // Declared in order of need: backend takes in and out, and con takes backend and clock, so each
  // must be built before its user.
  StringSource in;
  StringSink out;
  PlainBackend backend;
  VirtualClock clock;
  Console con;
  MemFileSystem fs;
  std::unique_ptr<Device> device;
};

// Writes one name=value line per item, so that a difference can be reported by name. A State field
// left out here is not compared, so a new one has to be added.
std::string Describe(const Device& d) {
  const State& st = d.st;
  std::ostringstream o;
  ForEachTableRow(st, [&o](const std::string& name, std::string_view text) { o << name << "=" << text << "\n"; });
  o << "target=" << st.target.view() << "\ninput_line=" << st.input_line.view() << "\nword_buffer=" << st.word_buffer.view()
    << "\ncontrol_word=" << st.control_word.view() << "\nuser_name=" << st.user_name.view()
    << "\nname_reply=" << st.name_reply.view() << "\nactor=" << st.actor.view() << "\nfinal_mark=" << st.final_mark.view()
    << "\ndose_count=" << st.dose_count << "\nactor_index=" << st.actor_index << "\nturn=" << st.turn
    << "\nchar_index=" << st.char_index << "\nrow_index=" << st.row_index << "\nrepeat_count=" << st.repeat_count
    << "\nscratch_index=" << st.scratch_index << "\nanswer_vern_row=" << st.answer_vern_row
    << "\nanswer_noun_row=" << st.answer_noun_row << "\ntarget_index=" << st.target_index
    << "\naction_number=" << st.action_number << "\nnoun_index=" << st.noun_index
    << "\nportal_counter=" << st.portal_counter << "\nrun_state=" << int{st.run_state} << "\n";
  return o.str();
}

// How an analysis ended: "" when it returned.
std::string Outcome(const std::function<void()>& analyse) {
  // Turns the ending into text, "returned" for a normal one, so two games that fail alike count as
  // agreeing and their states are still compared.
  try {
    analyse();
  } catch (const EndOfInput&) {
    return "end of input";
  } catch (const IoError& e) {
    return "error " + std::to_string(e.error_number) + " at " + e.location;
  } catch (...) {
    return "another exception";
  }
  return "returned";
}

// The first line where the two descriptions differ.
std::string FirstDifference(const std::string& product, const std::string& literal) {
  std::istringstream a(product);
  std::istringstream b(literal);
  std::string la;
  std::string lb;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(a, la));
    const bool gb = static_cast<bool>(std::getline(b, lb));
    if (!ga && !gb) return {};
    // One side running out of lines counts as a difference too. A typical result is "product
    // turn=4 / literal turn=5".
    if (!ga || !gb || la != lb) return "product " + la + " / literal " + lb;
  }
}

}  // namespace

std::string CompareAnalyses(const std::vector<std::string>& lines, std::uint32_t start_ms,
                            const std::function<void(State&)>& prepare) {
  const auto product = std::make_unique<Game>(start_ms);
  const auto literal = std::make_unique<Game>(start_ms);
  if (prepare) {
    prepare(product->device->st);
    prepare(literal->device->st);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    product->device->st.input_line = lines[i];
    literal->device->st.input_line = lines[i];
    const std::string product_end = Outcome([&] { AnalyseLine(*product->device); });
    const std::string literal_end = Outcome([&] { LiteralAnalyseLine(*literal->device); });
    const std::string failed =
        product_end == literal_end ? std::string() : "product " + product_end + ", literal " + literal_end + "; ";
    // Both consoles must Show before their outputs are compared below.
    product->con.Show();
    literal->con.Show();
    std::string diff = FirstDifference(Describe(*product->device), Describe(*literal->device));
    if (diff.empty() && product->out.data() != literal->out.data()) diff = "the console's output";
    if (diff.empty() && product->fs.files != literal->fs.files) diff = "the word files";
    // A different ending is enough to report, even when state, output and files agree.
    if (!diff.empty() || !failed.empty()) {
      return "after line " + std::to_string(i + 1) + " '" + lines[i] + "': " + failed + diff;
    }
  }
  return {};
}

std::vector<std::string> AnalysisLines(std::uint32_t seed, std::size_t count) {
  static const std::vector<std::string> kPieces = {
      "ed",       "Ed",        "ED",       "edward",    "kite man", "KITE",      "kite",    "you",      "your",
      "morv",     "MORV!",     "e.d.",     "\"ed\"",    "?",        "!",         ".",       "\"",       "/#4:teqzk",
      "/#4:TEQZK", "x/#4:teqzk", "/#4:teqzking", "/#4:TEQ", "end",    "END",       "The End", "end ",    "the end.",
      " ",        "  ",        "   ",      "/list",     "/kick",    "stan",      "jeb",     "gOD",      "\"GOD\"",
      "a",        "bird",      "norman",   "lump of unattended pakistani clay", "x",       "abcdefghij"};
  std::uint32_t state = seed;
  auto next = [&state](std::uint32_t n) {
    // Unsigned arithmetic wraps, so a seed gives the same lines on every platform. The shift drops
    // the low bits, which repeat after short periods in such a generator. With seed 0 the state
    // becomes 12345, 12345 >> 8 is 48, and 48 % 10 is 8, so the first line is a short one; the
    // next draw gives it 6 pieces.
    state = state * 1103515245U + 12345U;
    return (state >> 8) % n;
  };
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    // About one line in ten gets 40 to 79 pieces, the others 0 to 7, where 0 makes an empty line.
    const std::uint32_t pieces = next(10) == 0 ? 40 + next(40) : next(8);
    for (std::uint32_t k = 0; k < pieces; ++k) {
      line += kPieces[next(static_cast<std::uint32_t>(kPieces.size()))];
      // Without the space two pieces run together, as in "edkite"; with it after the last piece,
      // the line ends in a space.
      if (next(3) != 0) line += ' ';
    }
    if (line.size() > 255) line.resize(255);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace morv::test
