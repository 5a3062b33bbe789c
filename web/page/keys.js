// ---- keys: queued for the program's reads (type-ahead kept), Ctrl-C at once ----

const ENTER = 10, INTERRUPT = 3, UP = 0x110001, DOWN = 0x110002;

function codeOfKey(e) {
  const ctrl = e.ctrlKey && !e.altKey && !e.metaKey;
  if (ctrl) {
    switch (e.key.toLowerCase()) {
      case 'c': return INTERRUPT;
      case 's': return 19;   // erase
      case 'a': return 1;    // clear the line
      default: return null;  // the browser's
    }
  }
  if (e.metaKey) return null;
  switch (e.key) {
    case 'Enter': return ENTER;
    case 'Backspace': return 8;
    case 'Escape': return 27;
    case 'ArrowUp': return UP;
    case 'ArrowDown': return DOWN;
    default: break;
  }
  // One character (AltGr reaches here as Ctrl+Alt on some systems).
  if ([...e.key].length === 1 && (!e.altKey || e.ctrlKey || e.key.codePointAt(0) > 127)) {
    return e.key.codePointAt(0);
  }
  return null;
}

// The keys typed in `input` (or with the page itself focused, or the canvas),
// for the program. `running()` says whether a run takes keys; `taken(at)` hears
// of each key the program takes, with its event time.
function makeKeys(input, canvas, running, taken) {
  let queue = [];
  let pendingEvents = [];   // event times of queued keys, for the latency figure
  let keyWaiter = null;     // resolves the program's wait for a key
  let waitWaiter = null;    // ends a pause early at the interrupt
  let interrupted = false;

  function take() {
    if (interrupted) return INTERRUPT;
    const at = pendingEvents.shift();
    if (at !== undefined) taken(at);
    return queue.shift();
  }

  function push(code, at) {
    if (!running()) return;
    if (code === INTERRUPT) {
      interrupted = true;
      if (waitWaiter) waitWaiter(1);
    }
    queue.push(code);
    pendingEvents.push(at);
    if (keyWaiter) {
      const w = keyWaiter;
      keyWaiter = null;
      w(take());
    }
  }

  document.addEventListener('keydown', (e) => {
    const t = e.target;
    if (t !== input && t !== document.body && t !== canvas) return;
    if (e.isComposing || e.keyCode === 229) return;  // a phone's keyboard: see 'input'
    const code = codeOfKey(e);
    if (code === null) return;
    e.preventDefault();
    push(code, e.timeStamp || performance.now());
  });
  // Keyboards that only say what was typed (phones, tablets, input methods).
  input.addEventListener('input', (e) => {
    const at = e.timeStamp || performance.now();
    if (e.inputType === 'deleteContentBackward') push(8, at);
    for (const ch of input.value) push(ch === '\n' ? ENTER : ch.codePointAt(0), at);
    input.value = '';
  });
  canvas.addEventListener('click', () => input.focus());

  return {
    // A new run: nothing typed before it reaches it.
    reset() {
      interrupted = false;
      queue = [];
      pendingEvents = [];
    },
    // The run is over: nobody waits for a key any more.
    stop() { keyWaiter = null; },
    // True while the program waits for a key and none is queued.
    waiting: () => keyWaiter !== null,
    // The program's side (Module.morvPage).
    interrupted: () => interrupted,
    nextKey() {
      if (interrupted || queue.length) return Promise.resolve(take());
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    wait(ms) {
      if (interrupted) return Promise.resolve(1);
      return new Promise((resolve) => {
        const timer = setTimeout(() => { waitWaiter = null; resolve(0); }, ms);
        waitWaiter = (v) => { clearTimeout(timer); waitWaiter = null; resolve(v); };
      });
    },
  };
}
