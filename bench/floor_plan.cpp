// Records what a scripted run must do at the least, for the I/O floor (floor.c):
// plays the game in-process exactly as `morv --plain --clock 00:00:00.00` does,
// in the current directory, with standard input as the keyboard, and writes
//
//   OUT     every byte the run writes to standard output;
//   EVENTS  the names of the directory's files, each ended by a NUL, then
//           one more NUL, padded with NULs to a multiple of 4 bytes (a file's
//           number is its place in this list); then the run's mandated I/O in
//           order, 8 bytes each (two native 32-bit words): a word file opened
//           for reading (kind 1, the file's number), a line read from the
//           keyboard (kind 2, the output offset that must be shown before it),
//           a word file written (kind 3, the file's number, then its size as an
//           event of kind 4), and a main cycle's question whether "actions"
//           changed (kind 5, the file's number): the game asks it once per
//           cycle, and nothing else does.
//
// The run's exit status is this program's status.
//
//     morv_floor_plan OUT EVENTS < input
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/backends/plain.h"
#include "main/modes.h"
#include "words/catalog.h"
#include "words/files.h"

namespace {

using morv::Backend;
using morv::Key;

std::uint32_t FileNumber(const std::string& path) {
  for (std::size_t i = 0; i < morv::kWordFiles.size(); ++i) {
    if (path == morv::kWordFiles[i].name) return static_cast<std::uint32_t>(i);
  }
  return 255;  // a temporary of the save: the floor writes the final name instead
}

// The head of EVENTS: the list the file numbers count in.
std::string NamesHead() {
  std::string head;
  for (const morv::WordFile& f : morv::kWordFiles) {
    head += f.name;
    head += '\0';
  }
  head += '\0';
  head.resize((head.size() + 3) / 4 * 4, '\0');
  return head;
}

struct Events {
  std::vector<std::uint32_t> words;
  void Add(std::uint32_t kind, std::uint32_t value) {
    words.push_back(kind);
    words.push_back(value);
  }
};

// Standard output, counted.
class CountingSink final : public morv::ByteSink {
 public:
  explicit CountingSink(int fd) : out_(fd) {}
  void Write(std::string_view bytes) override {
    out_.Write(bytes);
    written_ += bytes.size();
  }
  [[nodiscard]] std::uint64_t written() const { return written_; }

 private:
  morv::FdSink out_;
  std::uint64_t written_ = 0;
};

// The plain console, noting where each keyboard line begins: everything written
// before it has been shown by then.
class RecordingBackend final : public Backend {
 public:
  RecordingBackend(Backend& inner, const CountingSink& sink, Events& events)
      : inner_(inner), sink_(sink), events_(events) {}
  morv::OutputSink* Output() override { return inner_.Output(); }
  void Show() override { inner_.Show(); }
  Key NextKey() override {
    if (!line_begun_) {
      events_.Add(2, static_cast<std::uint32_t>(sink_.written()));
      line_begun_ = true;
    }
    const Key key = inner_.NextKey();
    if (key.kind == Key::Kind::Enter) line_begun_ = false;  // the next key begins a line
    return key;
  }
  void WaitUntil(morv::SteadyTime deadline) override { inner_.WaitUntil(deadline); }
  void Stop() override { inner_.Stop(); }

 private:
  Backend& inner_;
  const CountingSink& sink_;
  Events& events_;
  bool line_begun_ = false;
};

// The real files, noting the word files read and written.
class RecordingFileSystem final : public morv::FileSystem {
 public:
  explicit RecordingFileSystem(Events& events) : events_(events) {}
  int Open(const std::string& path, int flags, mode_t mode, int& fd) override {
    const int err = real_.Open(path, flags, mode, fd);
    if (err == 0) {
      if ((flags & O_ACCMODE) == O_RDONLY) {
        events_.Add(1, FileNumber(path));
      } else {
        writing_[fd] = {path, 0};
      }
    }
    return err;
  }
  int Read(int fd, char* buf, std::size_t max, std::size_t& got) override {
    return real_.Read(fd, buf, max, got);
  }
  int Write(int fd, const char* buf, std::size_t len) override {
    auto it = writing_.find(fd);
    if (it != writing_.end()) it->second.size += len;
    return real_.Write(fd, buf, len);
  }
  int Flush(int fd) override { return real_.Flush(fd); }
  int Sync(int fd) override { return real_.Sync(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    const int err = real_.Rename(from, to);
    if (err == 0) {
      for (const auto& [fd, w] : closed_) {
        if (w.path == from) {
          events_.Add(3, FileNumber(to));
          events_.Add(4, static_cast<std::uint32_t>(w.size));
        }
      }
    }
    return err;
  }
  int Close(int fd) override {
    auto it = writing_.find(fd);
    if (it != writing_.end()) {
      closed_[fd] = it->second;
      writing_.erase(it);
    }
    return real_.Close(fd);
  }
  int Unlink(const std::string& path) override { return real_.Unlink(path); }
  int List(std::vector<std::string>& names) override { return real_.List(names); }
  int Stat(const std::string& path, morv::FileStamp& stamp) override {
    events_.Add(5, FileNumber(path));
    return real_.Stat(path, stamp);
  }
  std::int64_t Now() override { return real_.Now(); }

 private:
  struct Written {
    std::string path;
    std::uint64_t size = 0;
  };
  morv::PosixFileSystem real_;
  Events& events_;
  std::map<int, Written> writing_;
  std::map<int, Written> closed_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: morv_floor_plan OUT EVENTS < input\n", stderr);
    return 64;
  }
  const int out = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    std::perror(argv[1]);
    return 64;
  }
  Events events;
  CountingSink sink(out);
  morv::FdSource keyboard(0);
  morv::PlainBackend plain(keyboard, sink);
  RecordingBackend backend(plain, sink, events);
  morv::VirtualClock clock(0);
  RecordingFileSystem fs(events);
  const int status = morv::PlayGame(backend, clock, fs, [](std::string_view t) {
    std::fwrite(t.data(), 1, t.size(), stderr);
  });
  ::close(out);
  std::FILE* ev = std::fopen(argv[2], "wb");
  const std::string head = NamesHead();
  if (ev == nullptr || std::fwrite(head.data(), 1, head.size(), ev) != head.size() ||
      std::fwrite(events.words.data(), sizeof(std::uint32_t), events.words.size(), ev) != events.words.size() ||
      std::fclose(ev) != 0) {
    std::perror(argv[2]);
    return 64;
  }
  return status;
}
