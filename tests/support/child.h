// The morv binary (or any program) as a child process of a test, fed and
// drained through pipes or one pseudo-terminal. Every child has bounds: each
// wait has a timeout after which the child is killed, and output past
// kMaxChildOutput kills it too, so a looping child fails its test within
// seconds instead of hanging it or filling the memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv::test {

// The built program (MORV_BIN), or nullptr when it is not built.
const char* MorvBin();

#define REQUIRE_MORV_BIN()                                                                  \
  do {                                                                                      \
    if (::morv::test::MorvBin() == nullptr) GTEST_SKIP() << "the morv program is not built (MORV_BIN)"; \
  } while (0)

// Environment changes for a child: a value, or nullopt to remove the name.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

constexpr int kChildTimeoutMs = 30000;
constexpr std::size_t kMaxChildOutput = std::size_t{64} << 20;

class Child {
 public:
  enum class Via { Pipes, Terminal };

  // Starts `program` (by default the morv binary) with `args`, in `cwd` (empty: here).
  Child(Via via, const std::vector<std::string>& args, const EnvChanges& env = {}, const std::string& cwd = {},
        const std::string& program = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Writes the bytes to the child's input, draining its output meanwhile.
  void Send(std::string_view bytes);
  void CloseInput();
  void Signal(int sig) const;

  // Drains the output until `done` holds (true) or the time is up (false).
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms = kChildTimeoutMs);

  // Waits for the exit, draining the output: the exit status (128 + N after
  // signal N), or -1 when the time is up (the child is then killed).
  int Wait(int timeout_ms = kChildTimeoutMs);

  std::string out;
  std::string err;  // empty on a terminal, where it goes with `out`

 private:
  bool Pump(int timeout_ms);
  void Kill();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  int status_ = -1;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The morv binary on pipes: `input`, then the end of input; fails the test
// when the run does not end in time.
Outcome RunMorv(const std::vector<std::string>& args, const std::string& input = {}, const EnvChanges& env = {},
                const std::string& cwd = {});

}  // namespace morv::test
