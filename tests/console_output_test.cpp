// The console's one output path: every sink it is given hears every event of
// what is written, in order, the backend's own output last; the line being
// typed reaches them with each echo, erase and recall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/backends/plain.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/errors.h"
#include "console/output.h"

namespace morv {
namespace {

// Writes each event it hears into a log shared with the other sinks.
class LoggingSink final : public OutputSink {
 public:
  LoggingSink(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void Text(std::string_view bytes) override { Note("text " + std::string(bytes)); }
  void LineEnd() override { Note("end"); }
  void LineEdited(const LineEdit& e) override {
    Note("edit [" + std::string(e.line) + "] -" + std::to_string(e.erased) + " +" + std::string(e.Added()));
  }
  void LineAccepted(std::string_view line) override { Note("accept [" + std::string(line) + "]"); }
  void InterruptMark() override { Note("mark"); }
  void Cleared() override { Note("clear"); }
  void TextColourSet(int c) override { Note("fg " + std::to_string(c)); }
  void TextBackgroundSet(int c) override { Note("bg " + std::to_string(c)); }
  void CursorMoved(int col, int row) override { Note("at " + std::to_string(col) + "," + std::to_string(row)); }
  void Show() override { Note("show"); }
  void Finish() override { Note("finish"); }

 private:
  void Note(const std::string& what) { log_.push_back(name_ + ": " + what); }
  std::string name_;
  std::vector<std::string>& log_;
};

// Keys from a script; its own output is one more logging sink.
class ScriptedBackend final : public Backend {
 public:
  ScriptedBackend(std::vector<Key> keys, std::vector<std::string>& log) : own("own", log), keys_(std::move(keys)) {}
  OutputSink* Output() override { return &own; }
  Key NextKey() override {
    if (next_ == keys_.size()) throw EndOfInput{};
    return keys_[next_++];
  }
  void WaitUntil(SteadyTime /*deadline*/) override {}
  LoggingSink own;

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

Key Ch(char c) { return Key{Key::Kind::Char, static_cast<std::uint8_t>(c)}; }
constexpr Key kErase{Key::Kind::Erase, 0};
constexpr Key kClear{Key::Kind::Clear, 0};
constexpr Key kEnter{Key::Kind::Enter, 0};
constexpr Key kUp{Key::Kind::Up, 0};
constexpr Key kDown{Key::Kind::Down, 0};

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& name) {
  std::vector<std::string> out;
  for (const std::string& e : log) {
    if (e.rfind(name + ": ", 0) == 0) out.push_back(e.substr(name.size() + 2));
  }
  return out;
}

TEST(OutputSinks, EverySinkHearsEveryEventInOrderTheBackendsOwnLast) {
  std::vector<std::string> log;
  ScriptedBackend backend({Ch('a'), Ch('b'), kErase, kEnter}, log);
  LoggingSink given("given", log);
  LoggingSink added("added", log);
  VirtualClock clock(0);
  Console con(backend, clock, {&given});
  con.AddOutput(added);
  con.Write("hi");
  con.WriteLine("x");
  con.SetTextColor(3);
  con.SetTextBackground(1);
  con.GotoXY(2, 3);
  con.ClearScreen();
  Str255 line;
  con.ReadLine(line);
  con.WriteInterruptMark();
  con.Stop();

  const std::vector<std::string> expected = {
      "text hi", "text x", "end", "fg 3", "bg 1", "at 2,3", "clear",
      // a show before every key, the echo of each
      "show", "edit [a] -0 +a", "show", "edit [ab] -0 +b", "show", "edit [a] -1 +", "show", "accept [a]",
      "mark", "show", "finish"};
  for (const char* name : {"given", "added", "own"}) EXPECT_EQ(Only(log, name), expected) << name;
  // Each event goes to the sinks in their order before the next event is told.
  ASSERT_EQ(log.size(), 3 * expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log[3 * i], "given: " + expected[i]);
    EXPECT_EQ(log[3 * i + 1], "added: " + expected[i]);
    EXPECT_EQ(log[3 * i + 2], "own: " + expected[i]);
  }
}

TEST(OutputSinks, TheLineBeingTypedComesWithEachEchoEraseAndRecall) {
  struct Case {
    const char* what;
    std::vector<Key> keys;  // after the line "first" was typed and accepted
    std::vector<std::string> edits;
  };
  std::vector<Key> to_the_limit(Console::kLineLimit, Ch('z'));
  to_the_limit.push_back(Ch('!'));  // one past the limit: no echo
  const Case cases[] = {
      {"recall and back to the draft", {Ch('x'), Ch('y'), kUp, kDown, kEnter},
       {"edit [x] -0 +x", "edit [xy] -0 +y", "edit [first] -2 +first", "edit [xy] -5 +xy"}},
      {"Up past the oldest line does nothing", {kUp, kUp, kEnter}, {"edit [first] -0 +first"}},
      {"Down with nothing recalled does nothing", {Ch('q'), kDown, kEnter}, {"edit [q] -0 +q"}},
      {"Escape clears the line, and an empty line again changes nothing", {Ch('q'), kClear, kClear, kEnter},
       {"edit [q] -0 +q", "edit [] -1 +"}},
      {"an erase at the start changes nothing", {kErase, Ch('q'), kEnter}, {"edit [q] -0 +q"}},
      {"a key past the limit is not echoed", to_the_limit, {}},
  };
  for (const Case& c : cases) {
    std::vector<Key> keys = {Ch('f'), Ch('i'), Ch('r'), Ch('s'), Ch('t'), kEnter};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    std::vector<std::string> log;
    ScriptedBackend backend(keys, log);
    VirtualClock clock(0);
    Console con(backend, clock);
    Str255 line;
    con.ReadLine(line);
    log.clear();
    if (c.edits.empty()) {
      EXPECT_THROW(con.ReadLine(line), EndOfInput) << c.what;
      std::size_t echoed = 0;
      for (const std::string& e : Only(log, "own")) echoed += e.rfind("edit [", 0) == 0 ? 1U : 0U;
      EXPECT_EQ(echoed, Console::kLineLimit) << c.what;
      continue;
    }
    con.ReadLine(line);
    std::vector<std::string> edits;
    for (const std::string& e : Only(log, "own")) {
      if (e.rfind("edit ", 0) == 0) edits.push_back(e);
    }
    EXPECT_EQ(edits, c.edits) << c.what;
  }
}

TEST(OutputSinks, KeysTypedAheadOnThePlainConsoleAreEchoedAsOneRun) {
  StringSource in("hello there\n");
  StringSink out;
  PlainBackend plain(in, out);
  std::vector<std::string> log;
  LoggingSink sink("s", log);
  VirtualClock clock(0);
  Console con(plain, clock, {&sink});
  Str255 line;
  con.ReadLine(line);
  std::vector<std::string> edits;
  for (const std::string& e : Only(log, "s")) {
    if (e.rfind("edit ", 0) == 0 || e.rfind("accept ", 0) == 0) edits.push_back(e);
  }
  // The first key is read alone; the rest of the buffer comes as one run.
  EXPECT_EQ(edits, (std::vector<std::string>{"edit [h] -0 +h", "edit [hello there] -0 +ello there",
                                             "accept [hello there]"}));
  con.Show();
  EXPECT_EQ(out.data(), "hello there\n");  // the plain stream echoes the accepted line once
}

}  // namespace
}  // namespace morv
