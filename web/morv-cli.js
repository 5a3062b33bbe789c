#!/usr/bin/env node
// morv as a command line under Node: the game built for Node (morv-node.wasm
// beside this file) runs the native command line, with its options, on the
// real files and on this process's standard input, output and error, byte for
// byte.
'use strict';
const fs = require('fs');
const path = require('path');
const { morvMountHost, morvLoadProgram } = require(path.join(__dirname, 'node-host.js'));
const createMorv = morvLoadProgram(__dirname);

// Whether Node found the descriptor closed at its start: it then opens
// /dev/null in its place, for reading and writing (a shell's `>/dev/null` is
// for writing only). The program must see it closed, as the native one does.
function closedAtStart(fd) {
  try {
    const st = fs.fstatSync(fd);
    if (!st.isCharacterDevice() || st.rdev !== fs.statSync('/dev/null').rdev) return false;
    const flags = /flags:\s*([0-7]+)/.exec(fs.readFileSync('/proc/self/fdinfo/' + fd, 'utf8'));
    return flags !== null && (parseInt(flags[1], 8) & 3) === 2;
  } catch (e) {
    return false;
  }
}
const closed = [0, 1, 2].map(closedAtStart);
// A write over the file size limit fails with EFBIG, as natively, instead of ending Node.
process.on('SIGXFSZ', () => {});

// A descriptor of this process as a device of the program's file system: whole
// reads and writes, no text decoding on the way.
function deviceOps(M, fd) {
  const FS = M.FS;
  const fail = (e) => new FS.ErrnoError(FS.filesystems.NODEFS.convertNodeCode(e));
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const view = (buffer, offset, length) => new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);
  return {
    read(stream, buffer, offset, length) {
      for (;;) {
        try {
          return fs.readSync(fd, view(buffer, offset, length), 0, length, null);
        } catch (e) {
          if (e.code === 'EAGAIN') { Atomics.wait(pause, 0, 0, 5); continue; }
          if (e.code === 'EOF') return 0;
          throw fail(e);
        }
      }
    },
    write(stream, buffer, offset, length) {
      // Natively the stand-in of a closed descriptor is open for reading only.
      if (closed[fd]) throw fail({ code: 'EBADF' });
      const bytes = view(buffer, offset, length);
      let done = 0;
      while (done < length) {
        try {
          done += fs.writeSync(fd, bytes, done, length - done);
        } catch (e) {
          if (e.code === 'EAGAIN') { Atomics.wait(pause, 0, 0, 5); continue; }
          throw fail(e);
        }
      }
      return length;
    },
  };
}

createMorv({
  arguments: process.argv.slice(2),
  // Handed over whole: the runtime's own loader would try Node's fetch on a path.
  wasmBinary: fs.readFileSync(path.join(__dirname, 'morv-node.wasm')),
  // Its waits block this process, as the native program's do (plain.cpp).
  morvBlocks: true,
  preRun: [(M) => morvMountHost(M.FS, M.ENV)],
  onRuntimeInitialized() {
    const M = this;
    const FS = M.FS;
    [['stdin', 0, 'r'], ['stdout', 1, 'w'], ['stderr', 2, 'w']].forEach(([name, fd]) => {
      const dev = FS.makedev(64, fd);
      FS.registerDevice(dev, deviceOps(M, fd));
      FS.mkdev('/dev/node-' + name, dev);
    });
    for (const fd of [0, 1, 2]) FS.close(FS.getStream(fd));
    // The lowest free descriptors come back in this order: 0, 1, 2.
    FS.open('/dev/node-stdin', 'r');
    FS.open('/dev/node-stdout', 'w');
    FS.open('/dev/node-stderr', 'w');
  },
  print: () => {},
  printErr: (t) => process.stderr.write(t + '\n'),
});
