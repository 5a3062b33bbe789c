// ---- start: the run, once this tab holds the lock and the font is there ----
compiled.catch(() => message('The game could not be loaded.'));
// The font: 16 bytes for each of the 256 glyphs.
const font = fontBytes.then((bits) => (bits.length === 256 * CH ? bits : Promise.reject(bits.length)));
// A record's link replays, apart from the player's files: no run of theirs, no lock (index.html).
const linked = linkedRecord();
if (linked) {
  font.then((bits) => {
    fontBits = bits;
    startReplay(linked, 'the linked record');
  }, () => message('The VGA font could not be loaded.'));
} else {
  tabLock.then((lock) => {
    if (lock === 'taken') {
      message('A game is already running in another tab of this page: play there, or close it and reload this one.');
      return;
    }
    font.then((bits) => {
      fontBits = bits;
      start();
    }, () => message('The VGA font could not be loaded.'));
  });
}
