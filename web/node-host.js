// The host's file system inside the program under Node: every top-level
// directory mounted at its own path (Node's own calls underneath), the working
// directory and the environment as the process has them. Used by morv-cli.js
// and, as a pre-js, by the unit tests of the web build.
function morvMountHost(FS, ENV) {
  const fs = require('fs');
  for (const name of fs.readdirSync('/')) {
    if (['dev', 'proc', 'sys'].includes(name)) continue;
    let dir = false;
    try { dir = fs.statSync('/' + name).isDirectory(); } catch (e) { /* a dangling link */ }
    if (!dir) continue;
    try { FS.mkdir('/' + name); } catch (e) { /* there already */ }
    FS.mount(FS.filesystems.NODEFS, { root: '/' + name }, '/' + name);
  }
  // A link's target as the host has it: with every top-level directory at its
  // own path, an absolute target names the same place here too. (The
  // toolchain's reading makes the target relative to the mount's top, which
  // sends a link in a directory below the top elsewhere.)
  const NODEFS = FS.filesystems.NODEFS;
  NODEFS.node_ops.readlink = (node) => {
    try {
      return fs.readlinkSync(NODEFS.realPath(node));
    } catch (e) {
      if (!e.code) throw e;
      throw new FS.ErrnoError(NODEFS.convertNodeCode(e));
    }
  };
  FS.chdir(process.cwd());
  Object.assign(ENV, process.env);
}

// The program's JavaScript (morv-node.js in dir), loaded as require would load
// it, but compiled from the code cache the build made beside it
// (morv-node.cache, web/code_cache.js) when this Node can take it: compiling
// the runtime's code is a tenth of a short game's start. The cache holds the
// very source it was made from, its length first, and is used only for that
// source: V8 itself tells sources apart by their length alone. A cache that
// this Node's V8 cannot use (another version, other flags) is refused by V8,
// and the source compiled as without one.
function morvLoadProgram(dir) {
  const fs = require('fs');
  const path = require('path');
  const file = path.join(dir, 'morv-node.js');
  const bytes = fs.readFileSync(file);
  let cachedData;
  try {
    const kept = fs.readFileSync(path.join(dir, 'morv-node.cache'));
    const end = 4 + bytes.length;
    if (kept.length > end && kept.readUInt32LE(0) === bytes.length && kept.subarray(4, end).equals(bytes)) {
      cachedData = kept.subarray(end);
    }
  } catch (e) { /* none: compiled */ }
  const source = '(function (exports, require, module, __filename, __dirname) {' + bytes.toString('utf8') + '\n})';
  const script = new (require('vm').Script)(source, { filename: file, cachedData });
  const loaded = { exports: {} };
  script.runInThisContext()(loaded.exports, require, loaded, file, dir);
  morvLoadProgram.cached = cachedData !== undefined && !script.cachedDataRejected;
  morvLoadProgram.made = () => {
    const length = Buffer.alloc(4);
    length.writeUInt32LE(bytes.length);
    return Buffer.concat([length, bytes, script.createCachedData()]);
  };
  return loaded.exports;
}
if (typeof module !== 'undefined' && module.exports) {
  module.exports.morvMountHost = morvMountHost;
  module.exports.morvLoadProgram = morvLoadProgram;
}
