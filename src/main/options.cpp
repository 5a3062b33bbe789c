#include "main/options.h"

#include "console/clock.h"

#ifndef MORV_VERSION
#define MORV_VERSION "0.0.0"
#endif

namespace morv {

std::variant<Options, BadArguments> ParseOptions(const std::vector<std::string>& args) {
  // --help and --version win over everything else on the line, whatever it holds.
  std::optional<Options::Mode> info;
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") info = Options::Mode::Help;
    if (a == "--version" || a == "-V") info = Options::Mode::Version;
  }
  Options o;
  if (info) {
    o.mode = *info;
    return o;
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const std::string& name, std::string& out) -> bool {
      const std::string eq = name + "=";
      if (a.rfind(eq, 0) == 0 && name.size() > 2) {
        out = a.substr(eq.size());
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "-C" || a.rfind("-C", 0) == 0) {
      if (a.size() > 2) {
        v = a.substr(2);
      } else if (!value("-C", v)) {
        return BadArguments{"morv: option -C needs a directory"};
      }
      if (v.empty()) return BadArguments{"morv: option -C needs a directory"};
      o.dir = v;
    } else if (a == "--plain") {
      o.plain = true;
    } else if (a == "--init") {
      o.mode = Options::Mode::Init;
    } else if (a == "--clock" || a.rfind("--clock=", 0) == 0) {
      if (!value("--clock", v)) return BadArguments{"morv: option --clock needs a time HH:MM:SS.CC"};
      auto ms = ParseClock(v);
      if (!ms) return BadArguments{"morv: bad --clock time '" + v + "' (expected HH:MM:SS.CC)"};
      o.clock = *ms;
    } else if (a == "--transcript" || a.rfind("--transcript=", 0) == 0) {
      if (!value("--transcript", v) || v.empty()) {
        return BadArguments{"morv: option --transcript needs a file"};
      }
      o.transcript = v;
    } else {
      return BadArguments{"morv: unknown argument '" + a + "' (try 'morv --help')"};
    }
  }
  return o;
}

std::string HelpText() {
  return "usage: morv [-C DIR] [--plain] [--clock HH:MM:SS.CC] [--transcript FILE]\n"
         "       morv --init [-C DIR]\n"
         "       morv --help | --version\n"
         "\n"
         "A text-mode communication device with the realm of Morv, the god of insanity.\n"
         "Type at the \"> \" prompt; a line starting with \"/\" is a command (\"/list\" lists them);\n"
         "a line whose last word is END ends the run.\n"
         "\n"
         "options:\n"
         "  -C DIR                 change into DIR first; the word files are read and written there\n"
         "  --plain                line-by-line console for pipes and scripts (chosen by itself when\n"
         "                         standard input or output is not a terminal, or TERM is dumb)\n"
         "  --clock HH:MM:SS.CC    virtual clock starting at that time: pauses take no time and every\n"
         "                         draw is reproducible; each line read moves it on by one second\n"
         "  --transcript FILE      append everything shown and typed to FILE, as plain text\n"
         "  --init                 write the default word files that are missing (never overwrites)\n"
         "  --help                 this text\n"
         "  --version              the version\n"
         "\n"
         "word files (in the current directory): memory actions maggot bird nord verns\n"
         "\n"
         "exit status: 0 normal end; the OS error number after a word-file failure (2 when a file\n"
         "is missing); 1 at the end of input; 64 bad arguments; 255 after Ctrl-C; 128+N after\n"
         "signal N (SIGTERM, SIGHUP)\n"
         "\n"
         "environment: NO_COLOR turns colours off; TERM=dumb chooses the plain console\n"
         "more: man 6 morv\n";
}

std::string VersionText() { return std::string("morv ") + MORV_VERSION + "\n"; }

}  // namespace morv
