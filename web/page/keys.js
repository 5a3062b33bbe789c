// ---- keys: queued for the program's reads (type-ahead kept), Ctrl-C at once ----
// The page names each key as the browser does, its modifiers first ("Ctrl+c",
// "Ctrl+Alt+é", "ArrowUp"); what a name means is the program's key layer's
// (morv_key_of_name), which the page asks at every key.

function nameOfKey(e) {
  return (e.ctrlKey ? 'Ctrl+' : '') + (e.altKey ? 'Alt+' : '') + (e.metaKey ? 'Meta+' : '') + e.key;
}

// What the running program makes of a key's name: 0 none, 1 a key of the line, 2 the interrupt.
function meaningOf(M, name) {
  const top = M.stackSave();
  try {
    const size = name.length * 4 + 1;
    const at = M.stackAlloc(size);
    M.stringToUTF8(name, at, size);
    return M._morv_key_of_name(at);
  } finally {
    M.stackRestore(top);
  }
}

// The keys typed in `input` (or with the page itself focused, or the canvas),
// for the program. `running()` says whether a run takes keys; `taken(at)` hears
// of each key the program takes, with its event time.
function makeKeys(input, canvas, running, taken) {
  let program = null;       // the running program's module, once it is ready
  let queue = [];           // key names
  let pendingEvents = [];   // event times of queued keys, for the latency figure
  let keyWaiter = null;     // resolves the program's wait for a key
  let waitWaiter = null;    // ends a pause early at the interrupt
  let interrupted = false;

  function take() {
    if (interrupted) return '';
    const at = pendingEvents.shift();
    if (at !== undefined) taken(at);
    return queue.shift();
  }

  // A key for the program; false when it is none of the game's (the browser's then).
  function push(name, at) {
    if (!running() || !program) return false;
    const meaning = meaningOf(program, name);
    if (meaning === 0) return false;
    if (meaning === 2) {
      interrupted = true;
      if (waitWaiter) waitWaiter(1);
    }
    queue.push(name);
    pendingEvents.push(at);
    if (keyWaiter) {
      const w = keyWaiter;
      keyWaiter = null;
      w(take());
    }
    return true;
  }

  document.addEventListener('keydown', (e) => {
    const t = e.target;
    if (t !== input && t !== document.body && t !== canvas) {
      // A button or the word files' panel has the focus (Tab took it there):
      // a character typed is the game's, and so is the rest of the line.
      // Tab, Enter and Space keep working the control.
      const printable = [...e.key].length === 1 && e.key !== ' ' && !e.ctrlKey && !e.altKey && !e.metaKey;
      if (!printable || t.isContentEditable || t.tagName === 'INPUT' || t.tagName === 'TEXTAREA') return;
      if (push(nameOfKey(e), e.timeStamp || performance.now())) {
        e.preventDefault();
        input.focus();
      }
      return;
    }
    if (e.isComposing || e.keyCode === 229) return;  // a phone's keyboard: see 'input'
    if (push(nameOfKey(e), e.timeStamp || performance.now())) e.preventDefault();
  });
  // Keyboards that only say what was typed (phones, tablets, input methods).
  input.addEventListener('input', (e) => {
    const at = e.timeStamp || performance.now();
    if (e.inputType === 'deleteContentBackward') push('Backspace', at);
    for (const ch of input.value) push(ch === '\n' ? 'Enter' : ch, at);
    input.value = '';
  });
  canvas.addEventListener('click', () => input.focus());

  return {
    // A new run: nothing typed before it reaches it.
    reset() {
      program = null;
      interrupted = false;
      queue = [];
      pendingEvents = [];
    },
    // The run's program is ready to say what keys mean.
    attach(M) { program = M; },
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
