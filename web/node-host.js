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
  FS.chdir(process.cwd());
  Object.assign(ENV, process.env);
}
if (typeof module !== 'undefined' && module.exports) module.exports.morvMountHost = morvMountHost;
