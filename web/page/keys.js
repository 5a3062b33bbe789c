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

// The game's line as characters, one for each byte the game keeps (a line holds at most 126).
const LINE_LIMIT = 126;
const charsOf = (s) => Array.from(s);

// The keys typed in `input` (or with the page itself focused, or the canvas),
// for the program. `running()` says whether a run takes keys; `taken(at)` hears
// of each key the program takes, with its event time; `hooks`: waiting() when
// the program waits for a key with none queued, sent(line) at Enter with the
// line the box showed, refused(text) for keys typed on a control between runs.
// The box mirrors the game's line (mirror(line) with each show), and an edit
// made in it goes to the game as erases and new characters.
function makeKeys(input, canvas, running, taken, hooks) {
  let program = null;       // the running program's module, once it is ready
  let queue = [];           // key names
  let pendingEvents = [];   // event times of queued keys, for the latency figure
  let keyWaiter = null;     // resolves the program's wait for a key
  let waitWaiter = null;    // ends a pause early at the interrupt
  let interrupted = false;
  let boxLine = '';         // what the box held after the last change the page knows of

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

  // A key typed on a control (a button, a box, a summary, the transcript): a
  // character or Backspace is the game's, typed into its line; the keys that
  // work the control (Enter, Space, the arrows, Tab, Escape) stay the control's.
  function onControl(e) {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key !== 'Backspace' && ([...e.key].length !== 1 || e.key === ' ')) return;
    e.preventDefault();
    if (!running() || !program) {
      hooks.refused('Nothing was typed: the run has ended (Play again starts another).');
      return;
    }
    input.focus();
    push(e.key, e.timeStamp || performance.now());
  }

  document.addEventListener('keydown', (e) => {
    const t = e.target;
    if (t !== input && t !== document.body && t !== canvas) {
      // A button, a box, a summary or the transcript has the focus (Tab took it
      // there): a character typed is the game's, and so is the rest of the line.
      if (t.type !== 'file' && !t.isContentEditable && t.tagName !== 'TEXTAREA'
          && !(t.tagName === 'INPUT' && t.type === 'text')) onControl(e);
      return;
    }
    if (e.isComposing || e.keyCode === 229) return;  // a phone's keyboard: see 'input'
    // With the caret inside the line, the box edits it and 'input' says how.
    const inside = t === input && (input.selectionStart !== input.value.length
      || input.selectionEnd !== input.value.length);
    if (inside && (e.key === 'Backspace' || ([...e.key].length === 1 && !e.ctrlKey && !e.metaKey))) return;
    const name = nameOfKey(e);
    if (name === 'Enter') hooks.sent(input.value);
    if (push(name, e.timeStamp || performance.now())) e.preventDefault();
  });
  // An edit the box made itself (a phone's keyboard, a paste, autocorrect, a
  // caret moved into the line): erases back to the first character that
  // differs, then the new characters, at most to the line's limit.
  input.addEventListener('input', (e) => {
    const at = e.timeStamp || performance.now();
    const before = charsOf(boxLine), after = charsOf(input.value);
    let same = 0;
    while (same < before.length && same < after.length && before[same] === after[same]) same++;
    for (let i = same; i < before.length; i++) push('Backspace', at);
    for (const ch of after.slice(same, LINE_LIMIT)) push(ch === '\n' ? 'Enter' : ch, at);
    boxLine = after.slice(0, LINE_LIMIT).join('');
  });
  canvas.addEventListener('click', () => input.focus());

  return {
    // A new run: nothing typed before it reaches it.
    reset() {
      program = null;
      boxLine = '';
      input.value = '';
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
      hooks.waiting();
      return new Promise((resolve) => { keyWaiter = resolve; });
    },
    // The game's line as it stands, with each show: the box shows it once no
    // key the game has not yet read could change it.
    mirror(line) {
      if (queue.length || line === input.value) {
        if (!queue.length) boxLine = line;
        return;
      }
      const caretAtEnd = input.selectionStart === input.value.length;
      input.value = line;
      boxLine = line;
      if (caretAtEnd || document.activeElement !== input) input.setSelectionRange(line.length, line.length);
    },
    // A key of the key bar, as if typed in the box.
    press(name) { push(name, performance.now()); },
    wait(ms) {
      if (interrupted) return Promise.resolve(1);
      return new Promise((resolve) => {
        const timer = setTimeout(() => { waitWaiter = null; resolve(0); }, ms);
        waitWaiter = (v) => { clearTimeout(timer); waitWaiter = null; resolve(v); };
      });
    },
  };
}
