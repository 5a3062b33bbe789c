// The command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace morv {

struct Options {
  enum class Mode { Play, Init, Help, Version };
  Mode mode = Mode::Play;
  std::optional<std::string> dir;       // -C DIR
  bool plain = false;                   // --plain
  std::optional<std::uint32_t> clock;   // --clock HH:MM:SS.CC, as ms since midnight
  std::optional<std::string> transcript;  // --transcript FILE
};

struct BadArguments {
  std::string message;
};

std::variant<Options, BadArguments> ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();
// The text of --version.
std::string VersionText();

}  // namespace morv
