// The page around the game: draws the 80x25 cells the program hands over, in
// the VGA font and the text palette; queues keys for its reads (type-ahead
// kept); keeps the word files in localStorage; offers export, import, reset.
//
// URL parameters: ?clock=HH:MM:SS.CC runs on the virtual clock (pauses take no
// time, every draw reproducible); ?space=NAME keeps the word files apart from a
// player's, under NAME; ?fresh empties that space first (alone: space "fresh").
// window.morv.screen() and window.morv.status() are for automation (README).
(function () {
  'use strict';
  const params = new URLSearchParams(location.search);
  const fresh = params.has('fresh');
  const space = params.get('space') || (fresh ? 'fresh' : 'player');
  const prefix = 'morv:' + space + ':';
  const COLS = 80, ROWS = 25, CW = 8, CH = 16;
  const WORD_FILES = ['memory', 'actions', 'maggot', 'bird', 'nord', 'verns'];
  const KEPT_FILES = WORD_FILES.concat(['fecalmatter.dmp']);
  // A word file holds 41 lines of at most 255 bytes at the most; beyond this an import is a mistake.
  const IMPORT_LIMIT = 64 * 1024;
  // The standard 16-colour text palette, as the terminal console means it.
  const PALETTE = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
    '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];
  const ENTER = 10, INTERRUPT = 3, UP = 0x110001, DOWN = 0x110002;

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const ctx = canvas.getContext('2d', { alpha: false });
  const input = $('keys');

  // ---- storage: one localStorage item per file, its bytes as a Latin-1 string ----
  const store = {
    usable() {
      try {
        localStorage.setItem(prefix + 'probe', '1');
        localStorage.removeItem(prefix + 'probe');
        return true;
      } catch (e) {
        return false;
      }
    },
    get(name) {
      let s = null;
      try { s = localStorage.getItem(prefix + 'file:' + name); } catch (e) { return null; }
      if (s === null) return null;
      const b = new Uint8Array(s.length);
      for (let i = 0; i < s.length; i++) b[i] = s.charCodeAt(i) & 0xff;
      return b;
    },
    put(name, bytes) {
      let s = '';
      for (let i = 0; i < bytes.length; i += 4096) {
        s += String.fromCharCode.apply(null, bytes.subarray(i, i + 4096));
      }
      try {
        localStorage.setItem(prefix + 'file:' + name, s);  // one item: whole or not at all
        return 0;
      } catch (e) {
        return 28;  // no space left
      }
    },
    remove(name) {
      try { localStorage.removeItem(prefix + 'file:' + name); } catch (e) { /* nothing kept anyway */ }
    },
  };
  if (fresh && store.usable()) {
    for (const name of KEPT_FILES) store.remove(name);
  }

  // ---- the screen ----
  let glyphs = null;        // 256 code points, from the program's own table
  let atlases = [];         // per foreground colour: the 256 glyphs in one strip
  const cells = new Uint32Array(COLS * ROWS);
  const drawn = new Int32Array(COLS * ROWS).fill(-1);
  let cursor = { col: 1, row: 1 };
  let drawnCursor = null;
  let blinkOn = true, cursorOn = true, frameQueued = false;
  let shownAt = [];         // keys echoed since the last frame: their event times
  let greyFrames = 0;       // frames drawn with the whole screen light grey (the acid flash)
  let bells = 0;            // bells flashed
  // With ?timeline: when each frame was drawn and what it held (for the measurements).
  const timeline = params.has('timeline') ? [] : null;
  const latencies = [];      // key event to its echo drawn on the canvas
  const frameLatencies = [];  // key event to the frame that shows it

  function buildAtlases(M) {
    glyphs = [];
    for (let b = 0; b < 256; b++) glyphs.push(M._morv_glyph_of(b));
    const white = document.createElement('canvas');
    white.width = 256 * CW;
    white.height = CH;
    const w = white.getContext('2d');
    w.fillStyle = '#fff';
    w.font = CH + 'px morvvga';
    w.textBaseline = 'top';
    for (let b = 0; b < 256; b++) {
      if (b !== 0 && b !== 32) w.fillText(String.fromCodePoint(glyphs[b]), b * CW, 0);
    }
    // Every pixel on or off, as the VGA drew them: no grey edges from the outline font.
    const img = w.getImageData(0, 0, white.width, CH);
    for (let i = 3; i < img.data.length; i += 4) {
      const on = img.data[i] >= 128;
      img.data[i - 3] = img.data[i - 2] = img.data[i - 1] = 255;
      img.data[i] = on ? 255 : 0;
    }
    w.putImageData(img, 0, 0);
    atlases = PALETTE.map((colour) => {
      const c = document.createElement('canvas');
      c.width = white.width;
      c.height = CH;
      const x = c.getContext('2d');
      x.drawImage(white, 0, 0);
      x.globalCompositeOperation = 'source-in';
      x.fillStyle = colour;
      x.fillRect(0, 0, c.width, CH);
      return c;
    });
  }

  function drawCell(i) {
    const v = cells[i];
    const ch = v & 0xff, fg = (v >> 8) & 15, bg = (v >> 12) & 7, blink = (v >> 16) & 1;
    const x = (i % COLS) * CW, y = Math.floor(i / COLS) * CH;
    ctx.fillStyle = PALETTE[bg];
    ctx.fillRect(x, y, CW, CH);
    if (!blink || blinkOn) ctx.drawImage(atlases[fg], ch * CW, 0, CW, CH, x, y, CW, CH);
    drawn[i] = blink && !blinkOn ? v | (1 << 20) : v;
  }

  function render() {
    if (!atlases.length) return;
    for (let i = 0; i < cells.length; i++) {
      const v = cells[i];
      const want = ((v >> 16) & 1) && !blinkOn ? v | (1 << 20) : v;
      if (drawn[i] !== want) drawCell(i);
    }
    if (drawnCursor !== null) drawCell(drawnCursor);
    drawnCursor = null;
    if (cursorOn && ended === null && cursor.col >= 1 && cursor.col <= COLS && cursor.row >= 1 && cursor.row <= ROWS) {
      const i = (cursor.row - 1) * COLS + (cursor.col - 1);
      ctx.fillStyle = PALETTE[(cells[i] >> 8) & 15];
      ctx.fillRect((cursor.col - 1) * CW, (cursor.row - 1) * CH + 14, CW, 2);
      drawnCursor = i;
    }
    const now = performance.now();
    for (const t of shownAt) latencies.push(now - t);
    // And to the next frame, the one that puts this canvas on the screen.
    if (shownAt.length) {
      const events = shownAt;
      requestAnimationFrame(() => {
        const at = performance.now();
        for (const t of events) frameLatencies.push(at - t);
      });
    }
    shownAt = [];
  }

  function queueFrame() {
    if (!frameQueued) {
      frameQueued = true;
      requestAnimationFrame(() => { frameQueued = false; render(); });
    }
  }

  function bell() {
    bells++;
    const box = $('screen-box');
    box.classList.add('bell');
    setTimeout(() => box.classList.remove('bell'), 120);
  }

  // The text blinks at the VGA's rate, the cursor twice as fast.
  let ticks = 0;
  setInterval(() => {
    ticks++;
    cursorOn = !cursorOn;
    if (ticks % 2 === 0) blinkOn = !blinkOn;
    queueFrame();
  }, 267);

  function fit() {
    const w = window.innerWidth - 16, h = window.innerHeight - 120;
    let s = Math.min(w / 640, h / 400);
    // Whole steps where there is room for them; below that, the largest fraction that fits.
    s = s >= 1 ? Math.floor(s) : Math.max(s, 0.25);
    canvas.style.width = Math.floor(640 * s) + 'px';
    canvas.style.height = Math.floor(400 * s) + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // ---- keys ----
  let keyQueue = [];
  let keyWaiter = null;     // resolves the program's wait for a key
  let waitWaiter = null;    // ends a pause early at the interrupt
  let interrupted = false;
  let pendingEvents = [];   // event times of queued keys, for the latency figure

  function pushKey(code, at) {
    if (ended !== null) return;
    if (code === INTERRUPT) {
      interrupted = true;
      if (waitWaiter) waitWaiter(1);
    }
    keyQueue.push(code);
    pendingEvents.push(at);
    if (keyWaiter) {
      const w = keyWaiter;
      keyWaiter = null;
      w(takeKey());
    }
  }

  function takeKey() {
    if (interrupted) return INTERRUPT;
    const at = pendingEvents.shift();
    if (at !== undefined) shownAt.push(at);
    return keyQueue.shift();
  }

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

  document.addEventListener('keydown', (e) => {
    const t = e.target;
    if (t !== input && t !== document.body && t !== canvas) return;
    if (e.isComposing || e.keyCode === 229) return;  // a phone's keyboard: see 'input'
    const code = codeOfKey(e);
    if (code === null) return;
    e.preventDefault();
    pushKey(code, e.timeStamp || performance.now());
  });
  // Keyboards that only say what was typed (phones, tablets, input methods).
  input.addEventListener('input', (e) => {
    const at = e.timeStamp || performance.now();
    if (e.inputType === 'deleteContentBackward') pushKey(8, at);
    for (const ch of input.value) pushKey(ch === '\n' ? ENTER : ch.codePointAt(0), at);
    input.value = '';
  });
  canvas.addEventListener('click', () => input.focus());

  // ---- messages and the end of a run ----
  function message(text) {
    const p = $('messages');
    p.textContent = p.textContent ? p.textContent + ' ' + text : text;
  }

  let ended = null;   // the exit status once the run is over
  function finished(status) {
    ended = status;
    keyWaiter = null;
    let text = 'The run has ended.';
    if (status === 255) text = 'Interrupted: nothing was saved.';
    else if (status !== 0) text = 'The run stopped (status ' + status + ').';
    $('ended-text').textContent = text;
    $('ended').hidden = false;
    setBetweenRuns(true);
    queueFrame();
    $('again').focus();
  }

  function setBetweenRuns(between) {
    $('reset').disabled = !between;
    $('import').disabled = !between;
  }

  // ---- one run ----
  const clockParam = params.get('clock') || '';
  let startedAt = 0;
  function start() {
    ended = null;
    interrupted = false;
    keyQueue = [];
    pendingEvents = [];
    $('ended').hidden = true;
    $('messages').textContent = '';
    setBetweenRuns(false);
    startedAt = performance.now();
    createMorv({
      morvStore: store,
      morvPage: {
        clock: clockParam,
        show(view, col, row, rung) {
          cells.set(view);
          cursor = { col, row };
          if (rung > 0) bell();
          // Drawn at once, so that even a frame shown for a few milliseconds
          // (the acid flash) reaches the canvas.
          render();
          // A whole light grey screen (the acid flash), counted when the canvas shows it.
          if (cells.every((v) => ((v >> 12) & 7) === 7)) {
            const px = ctx.getImageData(0, 0, 1, 1).data;
            if (px[0] === 0xaa && px[1] === 0xaa && px[2] === 0xaa) greyFrames++;
          }
          if (timeline) timeline.push([performance.now(), window.morv.screen().rows.join('\n')]);
        },
        interrupted: () => interrupted,
        nextKey() {
          if (interrupted || keyQueue.length) return Promise.resolve(takeKey());
          return new Promise((resolve) => { keyWaiter = resolve; });
        },
        wait(ms) {
          if (interrupted) return Promise.resolve(1);
          return new Promise((resolve) => {
            const timer = setTimeout(() => { waitWaiter = null; resolve(0); }, ms);
            waitWaiter = (v) => { clearTimeout(timer); waitWaiter = null; resolve(v); };
          });
        },
        message,
        finished,
      },
      onRuntimeInitialized() { if (!glyphs) buildAtlases(this); },
      locateFile: (p) => p,
      // Compiled once, while the font loads; every run instantiates it afresh.
      instantiateWasm(imports, receive) {
        compiled.then((m) => WebAssembly.instantiate(m, imports)).then((inst) => receive(inst));
        return {};
      },
      // The page's run never quits the page.
      quit: () => {},
      print: () => {},
      printErr: (t) => console.warn(t),
    });
    input.focus();
  }

  // ---- export, import, reset ----
  const crcTable = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(b) {
    let c = 0xffffffff;
    for (let i = 0; i < b.length; i++) c = crcTable[(c ^ b[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  // The kept files as one zip archive (stored, not compressed).
  function exportArchive() {
    const parts = [], central = [];
    let offset = 0;
    const enc = new TextEncoder();
    for (const name of KEPT_FILES) {
      const data = store.get(name);
      if (data === null) continue;
      const n = enc.encode(name), crc = crc32(data);
      const head = new DataView(new ArrayBuffer(30));
      head.setUint32(0, 0x04034b50, true); head.setUint16(4, 10, true);
      head.setUint32(14, crc, true); head.setUint32(18, data.length, true); head.setUint32(22, data.length, true);
      head.setUint16(26, n.length, true);
      const dir = new DataView(new ArrayBuffer(46));
      dir.setUint32(0, 0x02014b50, true); dir.setUint16(4, 20, true); dir.setUint16(6, 10, true);
      dir.setUint32(16, crc, true); dir.setUint32(20, data.length, true); dir.setUint32(24, data.length, true);
      dir.setUint16(28, n.length, true); dir.setUint32(42, offset, true);
      parts.push(new Uint8Array(head.buffer), n, data);
      central.push(new Uint8Array(dir.buffer), n);
      offset += 30 + n.length + data.length;
    }
    const size = central.reduce((s, p) => s + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, central.length / 2, true); end.setUint16(10, central.length / 2, true);
    end.setUint32(12, size, true); end.setUint32(16, offset, true);
    const all = parts.concat(central, [new Uint8Array(end.buffer)]);
    const out = new Uint8Array(all.reduce((s, p) => s + p.length, 0));
    let at = 0;
    for (const p of all) { out.set(p, at); at += p.length; }
    return out;
  }

  $('export').addEventListener('click', () => {
    const url = URL.createObjectURL(new Blob([exportArchive()], { type: 'application/zip' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = 'morv-words.zip';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  });

  // Every file is checked before any is kept: a wrong name or an oversized file
  // changes nothing. The bytes themselves are read by the game's own rules.
  async function importFiles(files) {
    $('messages').textContent = '';
    if (ended === null) {
      message('Import works between runs: end this one first (END, or Ctrl-C).');
      return false;
    }
    const refused = [];
    for (const f of files) {
      if (!WORD_FILES.includes(f.name)) refused.push(f.name + ' (not a word file: ' + WORD_FILES.join(', ') + ')');
      else if (f.size > IMPORT_LIMIT) refused.push(f.name + ' (over ' + IMPORT_LIMIT / 1024 + ' KB)');
    }
    if (!files.length) return false;
    if (refused.length) {
      message('Nothing imported. Refused: ' + refused.join('; ') + '.');
      return false;
    }
    const read = [];
    for (const f of files) read.push([f.name, new Uint8Array(await f.arrayBuffer())]);
    const before = read.map(([name]) => [name, store.get(name)]);
    for (const [name, bytes] of read) {
      if (store.put(name, bytes) !== 0) {
        for (const [n, old] of before) {
          if (old === null) store.remove(n); else store.put(n, old);
        }
        message('Nothing imported: the browser\'s storage is full.');
        return false;
      }
    }
    message('Imported ' + read.map(([n]) => n).join(', ') + '. Play again to use them.');
    return true;
  }
  $('import').addEventListener('change', async (e) => {
    await importFiles([...e.target.files]);
    e.target.value = '';
  });

  $('reset').addEventListener('click', () => {
    if (ended === null) return;
    if (!confirm('Put the default word files back? Everything the cast has learned here is lost.')) return;
    for (const name of KEPT_FILES) store.remove(name);
    $('messages').textContent = '';
    message('The default word files are back for the next run.');
  });

  $('again').addEventListener('click', start);

  // ---- the hook for automation ----
  window.morv = {
    // The 25 rows as text, their colours (a foreground then a background hex
    // digit per cell), the blinking cells ("1" or "0" per cell), the cursor.
    screen() {
      const rows = [], colours = [], blink = [];
      for (let r = 0; r < ROWS; r++) {
        let t = '', c = '', k = '';
        for (let x = 0; x < COLS; x++) {
          const v = cells[r * COLS + x];
          t += glyphs ? String.fromCodePoint(glyphs[v & 0xff]) : ' ';
          c += ((v >> 8) & 15).toString(16) + ((v >> 12) & 7).toString(16);
          k += (v >> 16) & 1 ? '1' : '0';
        }
        rows.push(t);
        colours.push(c);
        blink.push(k);
      }
      return { rows, colours, blink, cursor: { col: cursor.col, row: cursor.row } };
    },
    // null while the run goes on, then its exit status.
    status: () => ended,
    // True while the program waits for a key and none is queued.
    waiting: () => keyWaiter !== null,
    exportArchive,
    importFiles,
    latencies: () => latencies.slice(),
    frameLatencies: () => frameLatencies.slice(),
    greyFrames: () => greyFrames,
    bells: () => bells,
    // Between runs: draws the given 2000 packed cells (the program's own form:
    // byte, foreground << 8, background << 12, blink << 16), to test the drawing.
    paint(view) {
      if (ended === null || view.length !== COLS * ROWS) return false;
      cells.set(view);
      render();
      return true;
    },
    // The first time a frame held this text (milliseconds since the page was opened), with ?timeline.
    shownAt: (text) => { const f = timeline && timeline.find(([, t]) => t.includes(text)); return f ? f[0] : null; },
    startedAt: () => startedAt,
    space,
  };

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
  let compiled;
  if (inlineWasm) compiled = WebAssembly.compile(inlineWasm);
  else if (WebAssembly.compileStreaming) compiled = WebAssembly.compileStreaming(fetch('morv.wasm')).catch(compileWhole);
  else compiled = compileWhole();
  compiled.catch(() => message('The game could not be loaded.'));
  const font = new FontFace('morvvga', inlineFont ? inlineFont.buffer : 'url(Px_IBM_VGA8.ttf)');
  font.load().then((f) => {
    document.fonts.add(f);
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
})();
