// The word files a new player starts from, built into the program so that no
// checkout or unpacking can mangle their CR LF line ends.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace morv {

struct DefaultWordFile {
  std::string_view name;
  std::span<const std::string_view> rows;

  // The file as it is written: every row ended by CR LF.
  [[nodiscard]] std::string Text() const;
};

// One for each of kEditableWordFiles, in the same order.
std::span<const DefaultWordFile> DefaultWordFiles();

}  // namespace morv
