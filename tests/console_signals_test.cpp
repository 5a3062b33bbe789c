// The signal handlers' lifetime: they turn signals into ways out while the
// program runs, and give the signals back once it exits, so that a signal
// arriving during the exit-time work (a sanitizer's leak check, say) ends the
// process instead of being noted by nobody.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "console/signals.h"

namespace morv {
namespace {

// Registered before the handlers are installed, so it runs after they have
// been given back: a signal in the middle of exiting.
void SignalDuringExit() {
  if (const char* sig = std::getenv("MORV_TEST_EXIT_SIGNAL")) std::raise(std::atoi(sig));
}

TEST(SignalsAtExit, ASignalDuringExitEndsTheProcess) {
  // Each case in a fresh process: the handlers are installed once per process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          // The signal's default when the program started: a test runner started
          // in the background of a script hands its children SIGINT ignored.
          std::signal(sig, SIG_DFL);
          setenv("MORV_TEST_EXIT_SIGNAL", std::to_string(sig).c_str(), 1);
          std::atexit(SignalDuringExit);
          InstallSignalHandlers();
          InstallSignalHandlers();  // the terminal installs them again; the first saving counts
          std::exit(0);
        },
        testing::KilledBySignal(sig), "");
  }
}

TEST(SignalsAtExit, WhileRunningASignalIsOnlyNoted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        std::raise(SIGTERM);
        std::exit(PendingSignal() == SIGTERM ? 3 : 4);
      },
      testing::ExitedWithCode(3), "");
}

TEST(SignalsAtExit, AnIgnoredSignalStaysIgnored) {
  // Started under nohup (the hang-up), or in the background of a script
  // (SIGINT): ignored before, and again at exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    EXPECT_EXIT(
        {
          std::signal(sig, SIG_IGN);
          setenv("MORV_TEST_EXIT_SIGNAL", std::to_string(sig).c_str(), 1);
          std::atexit(SignalDuringExit);
          InstallSignalHandlers();
          std::exit(5);
        },
        testing::ExitedWithCode(5), "");
  }
}

}  // namespace
}  // namespace morv
