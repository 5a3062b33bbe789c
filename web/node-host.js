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
if (typeof module !== 'undefined' && module.exports) module.exports.morvMountHost = morvMountHost;
