#include "main/app.h"

#include <fcntl.h>

#include <memory>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "console/console.h"
#include "console/errors.h"
#include "main/flow.h"
#include "words/defaults.h"
#include "words/state.h"

namespace morv {
namespace {

bool IsWordFileLoad(const std::string& location) { return location.rfind("Load", 0) == 0; }

}  // namespace

int PlayGame(Backend& backend, Clock& clock, FileSystem& fs, const TextOut& errors) {
  Console con(backend, clock);
  // The state is large (every table holds fixed rows): keep it off the stack.
  auto device = std::make_unique<Device>(con, fs);
  int status = 0;
  // Said on standard error only once the terminal is given back, or the
  // terminal console's own screen would swallow it.
  std::string later;
  try {
    try {
      RunProgram(*device);
      con.Show();
    } catch (const IoError& e) {
      status = e.error_number > 0 ? e.error_number : 1;
      con.WriteLine("Runtime error " + std::to_string(e.error_number) + " at " + e.location + ".");
      con.Show();
      if (e.error_number == ENOENT && IsWordFileLoad(e.location)) {
        later += "morv: a word file is missing here; 'morv --init' writes the default ones\n";
      }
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
  } catch (const IoError& e) {
    // The console itself failed while the report was written.
    status = e.error_number > 0 ? e.error_number : 1;
  }
  backend.Stop();
  if (!later.empty()) errors(later);
  return status;
}

int InitWordFiles(FileSystem& fs, const TextOut& out, const TextOut& errors) {
  for (const DefaultWordFile& f : DefaultWordFiles()) {
    const std::string name(f.name);
    int fd = -1;
    const int err = fs.Open(name, O_WRONLY | O_CREAT | O_EXCL, 0666, fd);
    if (err == EEXIST) {
      out("kept    " + name + "\n");
      continue;
    }
    std::string content;
    for (std::string_view row : f.rows) {
      content += row;
      content += "\r\n";
    }
    int werr = err;
    if (werr == 0) werr = fs.Write(fd, content.data(), content.size());
    if (err == 0) {
      const int cerr = fs.Close(fd);
      if (werr == 0) werr = cerr;
      if (werr != 0) fs.Unlink(name);
    }
    if (werr != 0) {
      errors("morv: cannot write " + name + ": " + std::strerror(werr) + "\n");
      return werr;
    }
    out("created " + name + "\n");
  }
  return 0;
}

}  // namespace morv
