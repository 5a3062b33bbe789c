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
    } else if (a == "--init" || a == "--reset") {
      const Options::Mode m = a == "--init" ? Options::Mode::Init : Options::Mode::Reset;
      if (o.mode != Options::Mode::Play && o.mode != m) {
        return BadArguments{"morv: --init and --reset do not go together"};
      }
      o.mode = m;
    } else if (a == "--yes") {
      o.yes = true;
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
  if (o.yes && o.mode != Options::Mode::Reset) return BadArguments{"morv: --yes goes with --reset only"};
  return o;
}

std::optional<std::string> WordDirectory(const Options& o, const char* morv_dir) {
  if (o.dir) return o.dir;
  if (morv_dir != nullptr && *morv_dir != '\0') return std::string(morv_dir);
  return std::nullopt;
}

std::string HelpText() {
  // At most 79 columns a line, so that it reads whole on an 80x25 screen.
  return "usage: morv [-C DIR] [--plain] [--clock HH:MM:SS.CC] [--transcript FILE]\n"
         "       morv --init [-C DIR]\n"
         "       morv --reset [--yes] [-C DIR]\n"
         "       morv --help | --version\n"
         "\n"
         "A text-mode communication device with the realm of Morv, the god of insanity.\n"
         "Type at the \"> \" prompt; a line starting with \"/\" is a command (\"/list\"\n"
         "lists them); a line whose last word is END ends the run.\n"
         "\n"
         "options:\n"
         "  -C DIR              change into DIR first; the word files are read and\n"
         "                      written there (default: $MORV_DIR, else here)\n"
         "  --plain             line-by-line console for pipes and scripts (chosen by\n"
         "                      itself when standard input or output is not a terminal,\n"
         "                      or TERM is dumb)\n"
         "  --clock HH:MM:SS.CC virtual clock starting at that time: pauses take no time\n"
         "                      and every draw is reproducible; each line read moves it\n"
         "                      on by one second\n"
         "  --transcript FILE   append everything shown and typed to FILE, as plain text\n"
         "  --init              write the default word files that are missing (never\n"
         "                      overwrites); creates DIR when it does not exist\n"
         "  --reset             put the default memory back (the cast forgets what it\n"
         "                      learned); asks first, unless --yes\n"
         "  --yes               with --reset: replace without asking\n"
         "  --help              this text\n"
         "  --version           the version\n"
         "\n"
         "word files (in DIR): memory actions maggot bird nord verns\n"
         "\n"
         "exit status: 0 normal end; the OS error number after a word-file failure\n"
         "(2 when a file is missing); 1 at the end of input; 64 bad arguments;\n"
         "65 --reset not confirmed (nothing changed); 75 another game runs in DIR;\n"
         "255 after Ctrl-C; 128+N after signal N (SIGTERM, SIGHUP)\n"
         "\n"
         "environment: MORV_DIR the default for -C; NO_COLOR turns colours off;\n"
         "TERM=dumb chooses the plain console\n"
         "more: man 6 morv\n";
}

std::string VersionText() { return std::string("morv ") + MORV_VERSION + "\n"; }

}  // namespace morv
