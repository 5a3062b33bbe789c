// A build step: the code cache of the Node form's JavaScript (morv-node.cache
// beside morv-cli.js in DIR), made by this Node at the end of a game that
// writes the default word files (into a directory of its own, removed after),
// so that it holds the functions a game's start compiles, not only the
// outermost ones. Usage: node code_cache.js DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const dir = path.resolve(process.argv[2]);
const cache = path.join(dir, 'morv-node.cache');
fs.rmSync(cache, { force: true });
const game = fs.mkdtempSync(path.join(os.tmpdir(), 'morv-code-cache-'));
const host = require(path.join(dir, 'node-host.js'));
process.on('exit', (status) => {
  fs.rmSync(game, { recursive: true, force: true });
  if (status !== 0) return;
  const part = cache + '.part';
  fs.writeFileSync(part, host.morvLoadProgram.made());
  fs.renameSync(part, cache);
});
process.argv = [process.argv[0], path.join(dir, 'morv-cli.js'), '--init', '-C', game];
require(path.join(dir, 'morv-cli.js'));
