// ---- load: the program and the font asked for first, while the rest of the page sets itself up ----
// The query's meaning and the tab's lock, asked for by index.html's first script.
const { params, fresh, space, prefix, tabLock } = window.morvFirst;
delete window.morvFirst;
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
