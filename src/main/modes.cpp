#include "main/modes.h"

#include <fcntl.h>

#include <memory>
#include <new>
#include <optional>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "main/flow.h"
#include "main/guards.h"
#include "words/catalog.h"
#include "words/defaults.h"
#include "words/state.h"
#include "words/wordfiles.h"

namespace morv {
namespace {

bool IsWordFileLoad(const std::string& location) { return location.rfind("Load", 0) == 0; }

// What a failed save leaves: the dump is written after "memory", which is then
// already in place; a failed sync of the directory comes after the rename.
std::string SavedSoFar(const IoError& e, std::string_view not_done) {
  const bool dump = e.location == "SaveMemory (fecalmatter.dmp)";
  if (e.in_place) {
    return std::string(dump ? "'memory' and fecalmatter.dmp were saved" : "'memory' was saved") +
           ", but the directory could not be synced: a power cut may still undo it";
  }
  return dump ? "'memory' was saved, only fecalmatter.dmp could not be " + std::string(not_done)
              : "'memory' was not changed";
}

// What the page's player can do: the page has no command line and no directory.
std::string PageRemedy(const IoError& e) {
  const int n = PlatformErrorNumber(e.error_number);
  const std::string& at = e.location;
  if (IsWordFileLoad(at)) {
    return "Reset (under Word files) puts the default word files back, or Import brings in your own";
  }
  if (at.rfind("SaveMemory", 0) == 0) {
    std::string said = SavedSoFar(e, "kept");
    if (n == ENOSPC || n == EDQUOT) said += "; the browser's storage is full: Export what you want to keep, then Reset";
    return said;
  }
  return {};
}

// What the user can do about a run-time error, where that is plain; else empty.
std::string Remedy(const IoError& e, Remedies remedies) {
  if (remedies == Remedies::Page) return PageRemedy(e);
  const int n = PlatformErrorNumber(e.error_number);  // the reports number errors as Linux does
  const std::string& at = e.location;
  if (IsWordFileLoad(at)) {
    if (n == ENOENT) {
      return "'morv --init' writes the default word files; they are looked for in -C DIR, else in "
             "$MORV_DIR, else here (" + Printable(CurrentDirectory()) + ")";
    }
    if (n == EACCES || n == EPERM) return "the word files in " + Printable(CurrentDirectory()) + " must be readable";
    if (n == EISDIR) return "a word file must be a file, not a directory";
    return {};
  }
  if (at.rfind("SaveMemory", 0) == 0) {
    std::string said = SavedSoFar(e, "written");
    if (n == EACCES || n == EPERM || n == EROFS) {
      said += "; 'memory' must be written in " + Printable(CurrentDirectory()) + ", which must be writable";
    } else if (n == ENOSPC || n == EDQUOT) {
      said += "; the disk holding " + Printable(CurrentDirectory()) + " is full";
    } else if (n == EFBIG) {
      said += "; the file size limit (ulimit -f) is too small";
    }
    return said;
  }
  if (at == "Write (screen)") {
    if (n == EPIPE) return "the reader of standard output went away";
    if (n == EBADF) return "standard output is closed";
  }
  return {};
}

// The one line a run-time error gets on standard error: the report, the
// system's word for the number, and the remedy.
std::string ErrorLine(const IoError& e, Remedies remedies) {
  std::string line = "morv: Runtime error " + std::to_string(e.error_number) + " at " + e.location + ": " +
                     ErrorText(e.error_number);
  const std::string remedy = Remedy(e, remedies);
  if (!remedy.empty()) line += "; " + remedy;
  return line + "\n";
}

// Whether a word file exists here, and how many lines it holds (CR ended rows).
std::optional<std::size_t> CountRows(FileSystem& fs, const std::string& name) {
  int fd = -1;
  if (fs.Open(name, O_RDONLY, 0, fd) != 0) return std::nullopt;
  std::size_t rows = 0;
  char buf[4096];
  std::size_t got = 0;
  while (fs.Read(fd, buf, sizeof buf, got) == 0 && got > 0) {
    for (std::size_t i = 0; i < got; ++i) rows += buf[i] == '\r' ? 1U : 0U;
  }
  fs.Close(fd);
  return rows;
}

}  // namespace

int PlayGame(Backend& backend, Clock& clock, FileSystem& fs, const TextOut& errors,
             std::initializer_list<OutputSink*> outputs, Remedies remedies) {
  // The state is large (every table's fixed rows): kept off the stack.
  const auto console = std::make_unique<Console>(backend, clock, outputs);
  Console& con = *console;
  auto device = std::make_unique<Device>(con, fs);
  int status = 0;
  // Said on standard error only once the terminal is given back, or the
  // terminal console's own screen would swallow it.
  std::string later;
  bool out_of_memory = false;
  try {
    try {
      backend.Start();
      RunProgram(*device);
      con.Show();
    } catch (const IoError& e) {
      status = e.error_number > 0 ? e.error_number : 1;
      // Said first: when the screen is what failed, this line is the only report.
      later += ErrorLine(e, remedies);
      con.WriteLine("Runtime error " + std::to_string(e.error_number) + " at " + e.location + ".");
      con.Show();
    }
  } catch (const Interrupted&) {
    status = 255;
    try {
      con.WriteInterruptMark();
    } catch (...) {  // NOLINT(bugprone-empty-catch): nothing more can be shown
    }
  } catch (const EndOfInput&) {
    status = 1;
    later += "morv: end of input\n";
  } catch (const Terminated& t) {
    status = 128 + t.signal_number;
  } catch (const IoError&) {
    // The console itself failed while the report was written: the status and
    // the line on standard error are those of the first error.
  } catch (const std::bad_alloc&) {
    // Said on standard error: showing it on the console could need memory too.
    status = ENOMEM;
    out_of_memory = true;
  }
  con.Stop();
  if (out_of_memory) errors(kOutOfMemory);
  if (!later.empty()) errors(later);
  return status;
}

int InitWordFiles(FileSystem& fs, const TextOut& out, const TextOut& errors) {
  for (const DefaultWordFile& f : DefaultWordFiles()) {
    const std::string name(f.name);
    int fd = -1;
    const int err = fs.Open(name, O_WRONLY | O_CREAT | O_EXCL, 0666, fd);
    if (err == LinuxErrorNumber(EEXIST)) {
      out("kept    " + name + "\n");
      continue;
    }
    const std::string content = f.Text();
    int werr = err;
    if (werr == 0) werr = fs.Write(fd, content.data(), content.size());
    if (err == 0) {
      const int cerr = fs.Close(fd);
      if (werr == 0) werr = cerr;
      if (werr != 0) fs.Unlink(name);
    }
    if (werr != 0) {
      errors("morv: cannot write " + name + ": " + ErrorText(werr) + "\n");
      return werr;
    }
    out("created " + name + "\n");
  }
  return 0;
}

int ResetMemory(FileSystem& fs, const std::string& where, const ResetConfirmation& confirm,
                const TextOut& out, const TextOut& errors) {
  const DefaultWordFile& memory = DefaultWordFiles()[kMemoryFile];
  const std::string name(memory.name);
  const std::optional<std::size_t> rows = CountRows(fs, name);
  if (rows) {
    out("morv --reset: this replaces " + name + " in " + where + " (" + std::to_string(*rows) +
        (*rows == 1 ? " line" : " lines") + ") with the default one.\nWhat the cast learned there is lost; the other five word files are kept.\n");
  } else {
    out("morv --reset: there is no " + name + " in " + where + " yet; writing the default one.\n");
  }
  if (rows && !confirm.yes) {
    if (!confirm.terminal) {
      errors("morv: not replaced (no terminal to ask on; --yes replaces without asking)\n");
      return kResetNotConfirmed;
    }
    out("Replace " + name + "? [y/N] ");
    std::optional<std::string> answer = confirm.read_answer ? confirm.read_answer() : std::nullopt;
    if (answer) {
      for (char& c : *answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!answer || (*answer != "y" && *answer != "yes")) {
      out(answer ? "not replaced\n" : "\nnot replaced\n");
      return kResetNotConfirmed;
    }
  }
  try {
    ReplaceFile(fs, name, memory.Text(), "ResetMemory");
  } catch (const IoError& e) {
    errors("morv: cannot write " + name + ": " + ErrorText(e.error_number) + "\n");
    return e.error_number > 0 ? e.error_number : 1;
  }
  out((rows ? "replaced " : "created ") + name + "\n");
  return 0;
}

}  // namespace morv
