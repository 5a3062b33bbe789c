// Writing every byte to a file descriptor, going on after a signal
// interrupted the call. Safe in a signal handler: no allocation, no lock.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace morv {

// 0 once every byte is written, or the error number of the write that failed.
// What a failure means is the caller's to say.
inline int WriteAll(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;  // a caller that cares looks at the signal itself
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace morv
