// The command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morv {

struct Options {
  enum class Mode { Play, Init, Reset, Help, Version };
  Mode mode = Mode::Play;
  std::optional<std::string> dir;       // -C DIR
  bool yes = false;                     // --yes: --reset asks nothing
  bool plain = false;                   // --plain
  std::optional<std::uint32_t> clock;   // --clock HH:MM:SS.CC, as ms since midnight
  std::optional<std::string> transcript;  // --transcript FILE
  std::optional<std::string> record;    // --record FILE
  std::optional<std::string> replay;    // --replay FILE
  bool fast = false;                    // --fast: a replay with no waiting
  std::optional<std::string> cast;      // --cast FILE: a terminal recording
};

struct BadArguments {
  std::string message;
};

std::variant<Options, BadArguments> ParseOptions(const std::vector<std::string>& args);

// The directory of the word files: -C DIR, else MORV_DIR when it is set and
// not empty (`morv_dir` is its value, or null), else none (the current one).
std::optional<std::string> WordDirectory(const Options& o, const char* morv_dir);

// The text of --help.
std::string HelpText();
// The text of --version.
std::string VersionText();

}  // namespace morv
