/*
 * Turns the argument strings into either a filled Options or a BadArguments carrying the message
 * to print, and supplies the word directory and the help and version texts. ParseOptions first
 * looks for a request for help or the version, then fills the options one argument at a time, and
 * last checks which of them may stand together; the first error met ends the parse. No file and no
 * environment variable is read here: the caller passes in the value of MORV_DIR, and adds the
 * newline and the exit status to a refusal.
 */
#include "main/options.h"

#include "console/clock.h"

#ifndef MORV_VERSION
// Used when the build defines no version. A definition from the build must be a quoted string,
// since VersionText appends it to one.
#define MORV_VERSION "0.0.0"
#endif

namespace morv {

std::variant<Options, BadArguments> ParseOptions(const std::vector<std::string>& args) {
  // --help and --version win over everything else on the line, whatever it holds.
  std::optional<Options::Mode> info;
  // When both are asked for, the last one wins: "-h -V" shows the version. Option values are
  // scanned too, so "--record -h" shows the help.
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
    // Takes the value from "--name=value" or else from the next argument, stepping i so that the
    // loop does not read it again. The next argument is taken whatever it looks like: "--record
    // --plain" names a file "--plain". False means the line ended first.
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
    // The prefix test lets the directory be attached: "-Cgames" gives "games", and "-C=games"
    // gives "=games", since the equals sign is not special here.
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
      // Play is the starting mode, so it means neither was seen yet; repeating the same one is
      // accepted.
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
    } else if (a == "--record" || a.rfind("--record=", 0) == 0) {
      if (!value("--record", v) || v.empty()) return BadArguments{"morv: option --record needs a file"};
      o.record = v;
    } else if (a == "--replay" || a.rfind("--replay=", 0) == 0) {
      if (!value("--replay", v) || v.empty()) return BadArguments{"morv: option --replay needs a record file"};
      o.replay = v;
    } else if (a == "--cast" || a.rfind("--cast=", 0) == 0) {
      if (!value("--cast", v) || v.empty()) return BadArguments{"morv: option --cast needs a file"};
      o.cast = v;
    } else if (a == "--fast") {
      o.fast = true;
    } else {
      return BadArguments{"morv: unknown argument '" + a + "' (try 'morv --help')"};
    }
  }
  // Combinations are judged only after the whole line is read, so "--yes --reset" is as good as
  // "--reset --yes".
  if (o.yes && o.mode != Options::Mode::Reset) return BadArguments{"morv: --yes goes with --reset only"};
  if ((o.record || o.replay || o.cast) && o.mode != Options::Mode::Play) {
    return BadArguments{"morv: --record, --replay and --cast go with a game, not with --init or --reset"};
  }
  if (o.record && o.replay) return BadArguments{"morv: --record and --replay do not go together"};
  if (o.fast && !o.replay) return BadArguments{"morv: --fast goes with --replay only"};
  if (o.replay && o.transcript) return BadArguments{"morv: --transcript does not go with --replay"};
  if (o.replay && o.clock) {
    return BadArguments{"morv: --clock does not go with --replay: the record's clock is replayed"};
  }
  return o;
}

// An empty MORV_DIR counts as unset, while an empty -C was already refused. Nothing returned means
// the run stays in the directory it was started from.
std::optional<std::string> WordDirectory(const Options& o, const char* morv_dir) {
  if (o.dir) return o.dir;
  if (morv_dir != nullptr && *morv_dir != '\0') return std::string(morv_dir);
  return std::nullopt;
}

// The exit statuses are written out by hand: 65 and 75, for instance, repeat kResetNotConfirmed
// and kDirectoryInUse, so a change to either must be made here too.
std::string HelpText() {
  // One screen: at most 24 lines of at most 78 columns; the rest is in the manual.
  return "usage: morv [-C DIR] [--plain] [--clock HH:MM:SS.CC] [--transcript FILE]\n"
         "       morv --replay RECORD [--fast] [--cast FILE] (a game kept by --record)\n"
         "       morv --init [-C DIR]        morv --reset [--yes] [-C DIR]\n"
         "       morv --help | --version\n"
         "\n"
         "Type at the \"> \" prompt; \"/list\" shows the commands. The run ends, and saves\n"
         "what the cast learned, after a turn of the cast whose last line ends in END.\n"
         "\n"
         "  -C DIR              the word files' directory (default $MORV_DIR, else here)\n"
         "  --plain             the line-by-line console (chosen off a terminal)\n"
         "  --clock HH:MM:SS.CC a virtual clock: no waits, the same run every time\n"
         "  --transcript FILE   append what is shown and typed to FILE\n"
         "  --record FILE       keep the game's record in FILE, to replay or share it\n"
         "  --replay RECORD     play a record (file or link) back; --fast: at once\n"
         "  --cast FILE         write the game (or the replay) as a terminal recording\n"
         "  --init              write the missing default word files (creates DIR)\n"
         "  --reset [--yes]     put the default memory back (asks first, unless --yes)\n"
         "  --help, --version   this text; the version\n"
         "\n"
         "exit status: 0 normal end; N a word file's error number (2: missing, try\n"
         "--init); 1 end of input, nothing saved; 64 bad arguments; 65 --reset not\n"
         "confirmed; 75 another game runs in DIR; 255 Ctrl-C; 128+N signal N;\n"
         "--replay: the game's own if it matched, 200 it diverged, 201 record refused\n"
         "environment: MORV_DIR, NO_COLOR (no colours); more in man 6 morv\n";
}

std::string VersionText() { return std::string("morv ") + MORV_VERSION + "\n"; }

}  // namespace morv
