/* The terminal's memory yardstick: a minimal ncurses program that takes the
 * terminal, shows the game's first line in green on black, and gives the
 * terminal back. */
#include <curses.h>
#include <locale.h>

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  start_color();
  init_pair(1, COLOR_GREEN, COLOR_BLACK);
  attron(COLOR_PAIR(1));
  addstr("Oh...way to go...you just fell through the portal of insanity...");
  refresh();
  endwin();
  return 0;
}
