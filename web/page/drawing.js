// ---- drawing: the 80x25 cells the program hands over, in the VGA font and the text palette ----

const COLS = 80, ROWS = 25, CW = 8, CH = 16;
// The standard 16-colour text palette, as the terminal console means it.
const PALETTE = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
  '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];

// The screen on `canvas` (inside `box`, which the bell inverts). `running()`
// says whether a run goes on (the cursor is drawn only then); with `timeline`
// every frame's text is kept with its time, for the measurements.
function makeScreen(canvas, box, running, timeline) {
  const ctx = canvas.getContext('2d', { alpha: false });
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
    if (cursorOn && running() && cursor.col >= 1 && cursor.col <= COLS && cursor.row >= 1 && cursor.row <= ROWS) {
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

  // The 25 rows as text, their colours (a foreground then a background hex
  // digit per cell), the blinking cells ("1" or "0" per cell), the cursor.
  function text() {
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
  }

  return {
    buildAtlases,
    hasGlyphs: () => glyphs !== null,
    // What the program shows: all 2000 packed cells (byte, foreground << 8,
    // background << 12, blink << 16), the cursor and the bells rung since.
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
      if (timeline) timeline.push([performance.now(), text().rows.join('\n')]);
    },
    // Cells drawn as they are, with no cursor or bell (between runs, to test the drawing).
    paint(view) {
      cells.set(view);
      render();
    },
    queueFrame,
    // A key taken by the program at this event time: its echo's latency is measured.
    keyTaken(at) { shownAt.push(at); },
    text,
    latencies: () => latencies.slice(),
    frameLatencies: () => frameLatencies.slice(),
    greyFrames: () => greyFrames,
    bells: () => bells,
  };
}
