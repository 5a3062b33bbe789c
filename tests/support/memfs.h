// File layers for tests and the fuzzer: an in-memory directory, and a wrapper
// that makes the n-th call of a kind fail with a chosen error.
#pragma once

#include <array>
#include <set>
#include <string>
#include <vector>

#include "words/files.h"
#include "words/memdir.h"

namespace morv {

// Passes every call on to the file layer it wraps: a test's wrapper overrides
// only the calls it watches or changes.
class PassingFileSystem : public FileSystem {
 public:
  explicit PassingFileSystem(FileSystem& inner) : inner_(inner) {}
  int Open(const std::string& p, int flags, mode_t mode, int& fd) override { return inner_.Open(p, flags, mode, fd); }
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override { return inner_.Read(fd, buf, max, got); }
  int Write(int fd, const char* buf, std::size_t len) override { return inner_.Write(fd, buf, len); }
  int Flush(int fd) override { return inner_.Flush(fd); }
  int Sync(int fd) override { return inner_.Sync(fd); }
  int SyncDirectory() override { return inner_.SyncDirectory(); }
  int Rename(const std::string& a, const std::string& b) override { return inner_.Rename(a, b); }
  int Close(int fd) override { return inner_.Close(fd); }
  int Unlink(const std::string& p) override { return inner_.Unlink(p); }
  int List(std::vector<std::string>& names) override { return inner_.List(names); }
  int Stat(const std::string& p, FileStamp& stamp) override { return inner_.Stat(p, stamp); }
  std::int64_t Now() override { return inner_.Now(); }
  int TakePermissions(const std::string& like, int fd) override { return inner_.TakePermissions(like, fd); }

 private:
  FileSystem& inner_;
};

// The directory in memory, with the ways a real one can refuse. Names in
// `directories` open for reading but fail to read (EISDIR), and are no
// regular files; names in `unreadable` fail to open (EACCES).
class MemFileSystem final : public MemoryDirectory {
 public:
  std::set<std::string> directories;
  std::set<std::string> unreadable;
  bool read_only = false;  // creating or renaming fails with EACCES

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override;
  int Rename(const std::string& from, const std::string& to) override;
  int List(std::vector<std::string>& names) override;
  int Stat(const std::string& path, FileStamp& stamp) override;
};

class FaultyFileSystem final : public FileSystem {
 public:
  enum class Op { Open, Read, Write, Flush, Sync, Rename, Close, Unlink, List, Stat, SyncDirectory, kCount };

  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // The n-th call (1-based, counted from now) of `op` fails with `err`.
  void FailNth(Op op, int n, int err);
  [[nodiscard]] int calls(Op op) const { return calls_[static_cast<std::size_t>(op)]; }

  int Open(const std::string& path, int flags, mode_t mode, int& fd) override;
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override;
  int Write(int fd, const char* buf, std::size_t len) override;
  int Flush(int fd) override;
  int Sync(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Close(int fd) override;
  int Unlink(const std::string& path) override;
  int List(std::vector<std::string>& names) override;
  int Stat(const std::string& path, FileStamp& stamp) override;
  int SyncDirectory() override;
  std::int64_t Now() override { return inner_.Now(); }
  // Passed on as it is: no fault is made here.
  int TakePermissions(const std::string& like, int fd) override { return inner_.TakePermissions(like, fd); }

 private:
  bool Fails(Op op, int& err);
  FileSystem& inner_;
  std::array<int, static_cast<std::size_t>(Op::kCount)> calls_{};
  std::array<int, static_cast<std::size_t>(Op::kCount)> fail_at_{};
  std::array<int, static_cast<std::size_t>(Op::kCount)> fail_err_{};
};

}  // namespace morv
