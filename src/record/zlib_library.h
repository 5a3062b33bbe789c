// zlib, loaded natively only when a record is made or replayed: a game without
// one neither waits for the library to load nor keeps it in memory. The
// package still depends on it.
#pragma once

#include <zlib.h>

#include <string>

namespace morv {

// The system's zlib by its name ("libz.so.1"), for as long as this lives.
class ZlibLibrary {
 public:
  explicit ZlibLibrary(const char* name = "libz.so.1");
  ~ZlibLibrary();
  ZlibLibrary(const ZlibLibrary&) = delete;
  ZlibLibrary& operator=(const ZlibLibrary&) = delete;

  // Empty when every call below is there; else why not, for a message.
  const std::string& missing() const { return missing_; }

  decltype(&::compressBound) compress_bound = nullptr;
  decltype(&::compress2) compress2 = nullptr;
  decltype(&::inflateInit_) inflate_init = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::inflateEnd) inflate_end = nullptr;

 private:
  void* handle_ = nullptr;
  std::string missing_;
};

}  // namespace morv
