// ---- start: the program and the font at once, then one run at a time across tabs ----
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
// Streaming needs the host to say application/wasm; any other host gets the whole file compiled.
if (inlineWasm) compiled = WebAssembly.compile(inlineWasm);
else if (WebAssembly.compileStreaming) compiled = WebAssembly.compileStreaming(fetch('morv.wasm')).catch(compileWhole);
else compiled = compileWhole();
compiled.catch(() => message('The game could not be loaded.'));
// The font: 16 bytes for each of the 256 glyphs.
const font = (inlineFont ? Promise.resolve(inlineFont)
  : fetch('morv-font.bin').then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(r.status)))
    .then((b) => new Uint8Array(b)))
  .then((bits) => (bits.length === 256 * CH ? bits : Promise.reject(bits.length)));
font.then((bits) => {
  fontBits = bits;
  if (navigator.locks) {
    navigator.locks.request(prefix + 'running', { ifAvailable: true }, (lock) => {
      if (!lock) {
        message('A game is already running in another tab of this page: play there, or close it and reload this one.');
        return undefined;
      }
      start();
      return new Promise(() => {});  // held while this page is open
    }).catch(() => { if (!startedAt) start(); });  // no locks for a file's page: one tab is up to the player
  } else {
    start();
  }
}, () => message('The VGA font could not be loaded.'));
