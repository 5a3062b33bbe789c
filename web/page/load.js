// ---- load: the program and the font, asked for first, while the rest of the page sets itself up ----
// The query's meaning, the tab's lock, the program's compile and the font, asked for by index.html's first script.
const { params, fresh, space, prefix, tabLock, compiled: earlyCompiled, fontBytes: earlyFont } = window.morvFirst;
delete window.morvFirst;
// The page's text, held back while the screen draws its first frame (index.html):
// shown a frame after that frame, or after the first message, or once the page
// has loaded, whichever is first (at once in a tab that is not shown, which
// draws no frames). textShown: the text is laid out from then on; textReadable:
// a frame later, when it is in the page's accessibility tree and what is said is heard.
let showTextNow = null;
const textShown = new Promise((resolve) => { showTextNow = resolve; });
const textReadable = textShown.then(() => new Promise((resolve) => setTimeout(resolve)));
let textAsked = false;
function showText() {
  if (textAsked) return;
  textAsked = true;
  const root = document.documentElement;
  const show = () => {
    root.classList.remove('starting');
    showTextNow();
  };
  if (!root.classList.contains('starting') || document.hidden) show();
  else requestAnimationFrame(() => requestAnimationFrame(show));
}
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', showText, { once: true });
else showText();
// The focus given to an element now, or, while the page is still held back
// (an element not laid out takes none), once it is shown: the last one asked
// for, unless the player has put the focus somewhere meanwhile.
let focusLater = null;
function focusShown(e) {
  if (!document.documentElement.classList.contains('starting')) {
    e.focus();
    return;
  }
  if (!focusLater) {
    textShown.then(() => {
      const later = focusLater;
      focusLater = null;
      if (!document.activeElement || document.activeElement === document.body) later.focus();
    });
  }
  focusLater = e;
}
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
// The program, compiled once (index.html asked for it, or it is inline).
const compiled = inlineWasm ? WebAssembly.compile(inlineWasm)
  : earlyCompiled || Promise.reject(new Error('the page has no program'));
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
  : earlyFont || Promise.reject(new Error('the page has no font'));
