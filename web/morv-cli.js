#!/usr/bin/env node
// morv as a command line under Node: the page's program (site/morv.wasm), with
// the options of the native morv, standard input and output, the real files.
'use strict';
const fs = require('fs');
const path = require('path');
const site = path.join(__dirname, 'site');
const createMorv = require(path.join(site, 'morv.js'));
createMorv({
  arguments: process.argv.slice(2),
  // Handed over whole: the runtime's own loader would try Node's fetch on a path.
  wasmBinary: fs.readFileSync(path.join(site, 'morv.wasm')),
  // Everything is written by the program itself, straight to the descriptors.
  print: () => {},
  printErr: (t) => process.stderr.write(t + '\n'),
});
