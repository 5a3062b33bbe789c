// The save on a real directory, with any one of its calls failing: arbitrary
// bytes say which call fails, with which error, and what is saved. Whatever
// fails, "memory" is the old file or the whole new one (the new one only once
// the rename was made), the error names the save, and no temporary is left.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "console/fdwrite.h"
#include "words/files.h"
#include "words/wordfiles.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The real file layer, with its n-th call (any kind, counted from the start of
// one save) failing with `err`; `renamed` tells whether the rename was made.
class OneFault final : public morv::FileSystem {
 public:
  OneFault(int fail_at, int err) : fail_at_(fail_at), err_(err) {}
  bool renamed = false;
  int calls = 0;

  int Open(const std::string& p, int f, mode_t m, int& fd) override { return Call() ? err_ : real_.Open(p, f, m, fd); }
  int Read(int fd, char* b, std::size_t n, std::size_t& got) override { return Call() ? err_ : real_.Read(fd, b, n, got); }
  int Write(int fd, const char* b, std::size_t n) override { return Call() ? err_ : real_.Write(fd, b, n); }
  int Flush(int fd) override { return Call() ? err_ : real_.Flush(fd); }
  int Sync(int fd) override { return Call() ? err_ : real_.Sync(fd); }
  int SyncDirectory() override { return Call() ? err_ : real_.SyncDirectory(); }
  int Rename(const std::string& a, const std::string& b) override {
    if (Call()) return err_;
    const int e = real_.Rename(a, b);
    renamed = renamed || e == 0;
    return e;
  }
  int Close(int fd) override {
    // A failed close still releases the descriptor, as on Linux.
    if (Call()) {
      real_.Close(fd);
      return err_;
    }
    return real_.Close(fd);
  }
  int Unlink(const std::string& p) override { return Call() ? err_ : real_.Unlink(p); }
  int List(std::vector<std::string>& names) override { return Call() ? err_ : real_.List(names); }
  int Stat(const std::string& p, morv::FileStamp& s) override { return Call() ? err_ : real_.Stat(p, s); }
  std::int64_t Now() override { return real_.Now(); }
  int TakePermissions(const std::string& like, int fd) override { return Call() ? err_ : real_.TakePermissions(like, fd); }

 private:
  bool Call() { return ++calls == fail_at_; }
  morv::PosixFileSystem real_;
  int fail_at_;
  int err_;
};

// The directory of the whole session (in TMPDIR): made once, entered, removed at the end.
std::string g_dir;

void RemoveDirectory() {
  if (DIR* d = ::opendir(".")) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view n(e->d_name);
      if (n != "." && n != "..") ::unlink(e->d_name);
    }
    ::closedir(d);
  }
  if (::chdir("/") == 0) ::rmdir(g_dir.c_str());
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  morv::PosixFileSystem fs;
  Check(fs.List(names) == 0);
  return names;
}

std::string ReadMemory() {
  const int fd = ::open("memory", O_RDONLY | O_CLOEXEC);
  Check(fd >= 0);
  std::string out;
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morv;
  static const bool entered = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/morv-save-fuzz-XXXXXX";
    Check(::mkdtemp(templ.data()) != nullptr && ::chdir(templ.c_str()) == 0);
    g_dir = templ;
    std::atexit(RemoveDirectory);
    return true;
  }();
  (void)entered;
  if (size < 2) return 0;
  // The errors a file system gives a save (EINTR too: it must not be retried
  // into a half-written file).
  static constexpr int kErrors[] = {EIO, ENOSPC, EDQUOT, EFBIG, EACCES, EROFS, EINTR, EINVAL, EPERM, ENAMETOOLONG};
  const int fail_at = data[0] % 16;  // 0: nothing fails
  const int err = LinuxErrorNumber(kErrors[data[1] % (sizeof kErrors / sizeof kErrors[0])]);
  const std::string content(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::string old = "THE OLD MEMORY\r\n";
  {
    const int fd = ::open("memory", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(fd >= 0 && WriteAll(fd, old) == 0 && ::close(fd) == 0);
  }
  OneFault fs(fail_at, err);
  bool failed = false;
  try {
    ReplaceFile(fs, "memory", content, "SaveMemory");
  } catch (const IoError& e) {
    failed = true;
    Check(e.error_number == err);
    Check(e.location == "SaveMemory (memory)");
  }
  if (failed) {
    Check(fail_at >= 1 && fail_at <= fs.calls);
  } else {
    // Only the removal of a leftover temporary, the save's first call, may fail unheeded.
    Check(fail_at == 0 || fail_at == 1 || fail_at > fs.calls);
  }
  const std::string now = ReadMemory();
  if (fs.renamed) {
    Check(now == content);  // the rename is the moment the new file is there
  } else {
    Check(failed && now == old);
  }
  // Nothing beside "memory": a failed save removes its temporary.
  Check(Names() == std::vector<std::string>{"memory"});
  return 0;
}
