// Arbitrary input and arbitrary word files, played in-process as a whole run
// with the virtual clock and a bounded input. Every run ends normally, by end
// of input or by a run-time error report, and "memory" is then untouched or a
// complete new file of 40 CR LF lines. The input's lines are also analysed
// by the product and by the literal rules (support/literal_analysis.h), with
// Bird rows taken from the input: the two must agree.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/backends/plain.h"
#include "main/modes.h"
#include "support/literal_analysis.h"
#include "support/memfs.h"
#include "words/catalog.h"
#include "words/defaults.h"
#include "words/state.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsWholeMemory(const std::string& s) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      if (i + 1 >= s.size() || s[i + 1] != '\n') return false;
      if (i - start > 255) return false;
      ++lines;
      start = i + 2;
      ++i;
    }
  }
  return lines == 40 && start == s.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morv;
  FuzzedDataProvider p(data, size);
  MemFileSystem fs;
  for (const WordFile& f : kEditableWordFiles) {
    if (p.ConsumeIntegralInRange<int>(0, 15) == 0) continue;  // now and then a file is missing
    fs.files[std::string(f.name)] = p.ConsumeRandomLengthString(2048);
  }
  // Mostly real commands, so the dialogues are reached.
  const std::string actions(WordFileOf(kActionsFile).name);
  if (fs.files.count(actions) && p.ConsumeBool()) fs.files[actions] = DefaultWordFiles()[kActionsFile].Text();
  const std::uint32_t start = p.ConsumeIntegralInRange<std::uint32_t>(0, 24U * 3600U * 1000U - 1U);
  std::string input = p.ConsumeRemainingBytesAsString();
  // At most 300 lines, so that every run ends.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '\n' && ++lines == 300) {
      input.resize(i + 1);
      break;
    }
  }
  const std::string memory(WordFileOf(kMemoryFile).name);
  const bool had_memory = fs.files.count(memory) != 0;
  const std::string old_memory = had_memory ? fs.files[memory] : std::string();

  StringSource in(input);
  StringSink out;
  PlainBackend backend(in, out);
  VirtualClock clock(start);
  std::string err;
  const int status = PlayGame(backend, clock, fs, [&](std::string_view t) { err += t; });

  Check(status == 0 || status == 1 || (status >= 2 && status < 255));
  Check(fs.open_count() == 0);
  if (status == 1) Check(err == "morv: end of input\n");
  if (status == 0) Check(out.data().find("duck\n") != std::string::npos);
  if (status >= 2) Check(out.data().find("Runtime error ") != std::string::npos);
  if (fs.files.count(memory)) {
    const std::string& now = fs.files[memory];
    Check((had_memory && now == old_memory) || IsWholeMemory(now));
  } else {
    Check(!had_memory);
  }
  for (const auto& [name, content] : fs.files) Check(name.empty() || name[0] != '.');  // no temporaries
  for (char c : out.data()) {
    const auto b = static_cast<std::uint8_t>(c);
    Check(b >= 32 || b == 7 || b == 8 || b == 10 || b == 13);
  }

  std::vector<std::string> analysed;
  for (std::size_t from = 0; from < input.size();) {
    std::size_t end = input.find('\n', from);
    if (end == std::string::npos) end = input.size();
    analysed.push_back(input.substr(from, std::min<std::size_t>(end - from, 255)));
    from = end + 1;
  }
  const auto bird_rows = [&analysed](State& st) {
    for (std::size_t i = 0; i < analysed.size() && i < 21; i += 2) {
      st.bird.Set(static_cast<int>(i) + 1, UpperAscii(analysed[i].substr(analysed[i].rfind(' ') + 1)));
    }
  };
  Check(test::CompareAnalyses(analysed, start, bird_rows).empty());
  return 0;
}
