// The program's command line, whole: the options, the word directory and its
// lock, --init, --reset and the game on the console that fits. The native
// main() is only this; the web build's Node form runs it too (web_main.cpp).
#pragma once

// The exit status of the run.
int RunCommandLine(int argc, char** argv);
