/* The start-up yardstick: a minimal C program that prints the game's first line
 * and ends. Measured the same way as the game, it is what starting a process
 * and reading its pipe cost by themselves. */
#include <stdio.h>

int main(void) {
  fputs("Oh...way to go...you just fell through the portal of insanity...\n", stdout);
  return 0;
}
