// Inside the Node form's program, before the runtime's own code. The runtime
// gives its /dev/random a source of random bytes when its file system starts,
// and asking whether Node has web crypto loads it (about a tenth of an empty
// game's start). The game never reads /dev/random: Node's crypto is loaded at
// the first read, if one ever comes.
var crypto = {
  getRandomValues(bytes) { return require('crypto').getRandomValues(bytes); },
};
