// ---- load: the program, the font and the tab's lock asked for first, while the rest of the page sets itself up ----
const params = new URLSearchParams(location.search);
const fresh = params.has('fresh');
const space = params.get('space') || (fresh ? 'fresh' : 'player');
const prefix = 'morv:' + space + ':';
// The single-file form (opened from file://) carries both inline, in base64.
const inline = (id) => {
  const e = document.getElementById(id);
  if (!e) return null;
  const text = atob(e.textContent.trim());
  const b = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) b[i] = text.charCodeAt(i);
  return b;
};
const inlineWasm = inline('morv-wasm'), inlineFont = inline('morv-font');
const compileWhole = () => fetch('morv.wasm').then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
// The program, compiled once; every run instantiates it afresh. Streaming
// needs the host to say application/wasm; any other host gets the whole file compiled.
const compiled = inlineWasm ? WebAssembly.compile(inlineWasm)
  : WebAssembly.compileStreaming ? WebAssembly.compileStreaming(fetch('morv.wasm')).catch(compileWhole)
    : compileWhole();
// A run of the program: the options every run shares, and the run's own.
function startProgram(options) {
  return createMorv(Object.assign({
    locateFile: (p) => p,
    instantiateWasm(imports, receive) {
      compiled.then((m) => WebAssembly.instantiate(m, imports)).then((inst) => receive(inst));
      return {};
    },
    // A run never quits the page.
    quit: () => {},
    print: () => {},
    printErr: (t) => console.warn(t),
  }, options));
}
// The font's bitmap, its bytes (start.js checks them).
const fontBytes = inlineFont ? Promise.resolve(inlineFont)
  : fetch('morv-font.bin').then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(r.status)))
    .then((b) => new Uint8Array(b));
// Only one tab plays at a time: "held" (this tab plays, while it is open),
// "taken" (another tab plays) or "none" (no locks, as for a file's page: one
// tab is up to the player).
const tabLock = new Promise((resolve) => {
  // A record's link plays no run of the player's: it leaves the lock to their tab.
  if (!navigator.locks || location.hash.startsWith('#r=')) {
    resolve('none');
    return;
  }
  navigator.locks.request(prefix + 'running', { ifAvailable: true }, (lock) => {
    resolve(lock ? 'held' : 'taken');
    return lock ? new Promise(() => {}) : undefined;
  }).catch(() => resolve('none'));
});
