// ---- drawing: the 80x25 cells the program hands over, in the VGA font's pixels and the text palette ----

const COLS = 80, ROWS = 25, CW = 8, CH = 16;
// The standard 16-colour text palette, as the terminal console means it.
const PALETTE = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
  '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];

// The high-contrast form of a foreground on a background: the colour moved
// towards white (or black, on a light background) until it stands at 7:1.
function luminance(hex) {
  const c = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
    .map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}
function contrastRatio(a, b) {
  const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}
function clearColour(fg, bg) {
  const to = luminance(bg) > 0.18 ? 0 : 255;
  const parts = [1, 3, 5].map((i) => parseInt(fg.slice(i, i + 2), 16));
  for (let step = 0; step <= 20; step++) {
    const hex = '#' + parts.map((v) => Math.round(v + (to - v) * step / 20).toString(16).padStart(2, '0')).join('');
    if (contrastRatio(hex, bg) >= 7) return hex;
  }
  return to ? '#ffffff' : '#000000';
}
// Below this width the 80 columns are too small to read (6 CSS pixels a column):
// the transcript is the main view then.
const LEGIBLE_WIDTH = 6 * COLS;
const HEX = '0123456789abcdef';

// The screen on `canvas` (inside `box`, which the bell inverts). `running()`
// says whether a run goes on (the cursor is drawn only then); with `timeline`
// every frame's text is kept with its time, for the measurements. `look`:
// noFlash() (no inversion, no grey screen, a steady cursor, no blinking),
// contrast() (the high-contrast colours), larger() (cells as large as fit),
// and said(text) for a bell or a flash shown as a marker instead.
function makeScreen(canvas, box, running, timeline, look) {
  const ctx = canvas.getContext('2d', { alpha: false });
  let glyphs = null;        // 256 code points, from the program's own table
  let chars = null;         // the same as texts
  let font = null;          // the glyphs' pixels (see setFont)
  // The canvas's pixels, drawn here a cell at a time and put on the canvas
  // once a frame (the rows changed): far fewer calls than a drawing per cell.
  const W = COLS * CW;
  const frame = ctx.createImageData(W, ROWS * CH);
  const pixels = new Uint32Array(frame.data.buffer);
  let dirtyFrom = Infinity, dirtyTo = -1;
  const cells = new Uint32Array(COLS * ROWS);
  // What each cell looks like on the canvas (see appearance): at first, as
  // the canvas starts, black with nothing drawn on it.
  const INKLESS = 1 << 21;
  const drawn = new Int32Array(COLS * ROWS).fill(INKLESS);
  let inkless = null;       // for each glyph, whether it has no pixel set
  let painted = false;      // whether any cell has been drawn
  let cursor = { col: 1, row: 1 };
  let drawnCursor = null;
  let blinkOn = true, cursorOn = true, frameQueued = false;
  let shownAt = [];         // keys echoed since the last frame: their event times
  let greyFrames = 0;       // frames drawn with the whole screen light grey (the acid flash)
  let bells = 0;            // bells rung
  let wasGrey = false;      // the last frame drawn was a grey screen
  const latencies = [];      // key event to its echo drawn on the canvas
  const frameLatencies = [];  // key event to the frame that shows it

  // `bits`: the font, 16 bytes a glyph from byte 0's on, a byte per pixel row
  // from the top, the leftmost pixel in the highest bit (web/font/font_bitmap.py).
  function setFont(M, bits) {
    glyphs = [];
    for (let b = 0; b < 256; b++) glyphs.push(M._morv_glyph_of(b));
    chars = glyphs.map((g) => String.fromCodePoint(g));
    font = bits;
    inkless = new Uint8Array(256);
    for (let b = 0; b < 256; b++) inkless[b] = bits.subarray(b * CH, (b + 1) * CH).every((row) => row === 0) ? 1 : 0;
  }

  // A colour as one pixel of `pixels` (its bytes red, green, blue, opaque, in
  // memory order whatever the machine's byte order).
  const word = new Uint32Array(1), wordBytes = new Uint8Array(word.buffer);
  const pixelOf = new Map();
  function pixel(hex) {
    let p = pixelOf.get(hex);
    if (p === undefined) {
      for (let k = 0; k < 3; k++) wordBytes[k] = parseInt(hex.slice(1 + 2 * k, 3 + 2 * k), 16);
      wordBytes[3] = 255;
      p = word[0];
      pixelOf.set(hex, p);
    }
    return p;
  }

  // The canvas starts opaque black, and so do its pixels here.
  pixels.fill(pixel(PALETTE[0]));

  // A cell as it looks: its value, with the blink's phase when it blinks; a
  // glyph with no pixel set (a space) is its paper alone, whatever its ink, so
  // that the blank cells of a cleared screen are not drawn again.
  function appearance(v) {
    if (inkless[v & 0xff]) return INKLESS | (v & (7 << 12));
    return ((v >> 16) & 1) && !blinkOn ? v | (1 << 20) : v;
  }

  // The colour a foreground is drawn in on a background.
  const clear = [];
  function ink(fg, bg) {
    if (!look.contrast()) return PALETTE[fg];
    const i = fg * 8 + bg;
    if (!clear[i]) clear[i] = clearColour(PALETTE[fg], PALETTE[bg]);
    return clear[i];
  }

  function touch(from, to) {
    if (from < dirtyFrom) dirtyFrom = from;
    if (to > dirtyTo) dirtyTo = to;
  }

  function drawCell(i) {
    const v = cells[i];
    const ch = v & 0xff, fg = (v >> 8) & 15, bg = (v >> 12) & 7, blink = (v >> 16) & 1;
    const y0 = Math.floor(i / COLS) * CH;
    const paper = pixel(PALETTE[bg]);
    const pen = !blink || blinkOn ? pixel(ink(fg, bg)) : paper;
    let at = y0 * W + (i % COLS) * CW;
    for (let y = 0; y < CH; y++, at += W) {
      const row = font[ch * CH + y];
      for (let x = 0; x < CW; x++) pixels[at + x] = row & (0x80 >> x) ? pen : paper;
    }
    touch(y0, y0 + CH);
    drawn[i] = appearance(v);
    painted = true;
  }

  function render() {
    if (!font) return;
    for (let i = 0; i < cells.length; i++) {
      if (drawn[i] !== appearance(cells[i])) drawCell(i);
    }
    if (drawnCursor !== null) drawCell(drawnCursor);
    drawnCursor = null;
    if (cursorOn && running() && cursor.col >= 1 && cursor.col <= COLS && cursor.row >= 1 && cursor.row <= ROWS) {
      const i = (cursor.row - 1) * COLS + (cursor.col - 1);
      const pen = pixel(ink((cells[i] >> 8) & 15, (cells[i] >> 12) & 7));
      const y0 = (cursor.row - 1) * CH + 14;
      for (let y = y0; y < y0 + 2; y++) pixels.fill(pen, y * W + (cursor.col - 1) * CW, y * W + cursor.col * CW);
      touch(y0, y0 + 2);
      drawnCursor = i;
    }
    if (dirtyTo > dirtyFrom) ctx.putImageData(frame, 0, 0, 0, dirtyFrom, W, dirtyTo - dirtyFrom);
    dirtyFrom = Infinity;
    dirtyTo = -1;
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

  // At most three full-screen flashes (a bell's inversion, a grey screen)
  // begin in any one second, whatever the game asks: one more is shown as a
  // marker and said instead. A little over a second, for the frames' timing.
  const FLASHES = 3, FLASH_WINDOW = 1100;
  let onsets = [];
  function mayFlash() {
    if (look.noFlash()) return false;
    const now = performance.now();
    onsets = onsets.filter((t) => now - t < FLASH_WINDOW);
    if (onsets.length >= FLASHES) return false;
    onsets.push(now);
    return true;
  }
  function mark(id, text) {
    const m = document.getElementById(id);
    m.hidden = false;
    clearTimeout(m.timer);
    m.timer = setTimeout(() => { m.hidden = true; }, 1000);
    look.said(text);
  }

  let bellUntil = 0;
  function bell() {
    bells++;
    const now = performance.now();
    // A bell while the screen is still inverted makes the one flash a little longer.
    if (!(box.classList.contains('bell') && now < bellUntil) && !mayFlash()) {
      mark('bell-mark', 'Bell.');
      return;
    }
    box.classList.add('bell');
    bellUntil = now + 120;
    clearTimeout(box.timer);
    box.timer = setTimeout(() => box.classList.remove('bell'), 120);
  }

  // The text blinks at the VGA's rate, the cursor twice as fast; neither with no flashing.
  let ticks = 0;
  setInterval(() => {
    ticks++;
    const steady = look.noFlash();
    cursorOn = steady || !cursorOn;
    if (ticks % 2 === 0) blinkOn = steady || !blinkOn;
    queueFrame();
  }, 267);

  // The layout viewport's width (never the window's, which grows with anything
  // that overflows it): whole steps where there is room, the largest fraction
  // below; the height limits only whole steps. Narrower than legible: the
  // transcript is the main view, and the screen, when shown, a preview that fits.
  function fit() {
    const root = document.documentElement;
    const w = root.clientWidth - 16, h = root.clientHeight - 120;
    const narrow = w < LEGIBLE_WIDTH;
    document.body.classList.toggle('narrow', narrow);
    const across = w / 640;
    let s = across >= 1 ? Math.max(1, Math.min(across, h / 400)) : across;
    if (!look.larger() && s >= 1) s = Math.floor(s);
    canvas.style.width = Math.floor(640 * s) + 'px';
    canvas.style.height = Math.floor(400 * s) + 'px';
  }
  window.addEventListener('resize', fit);
  fit();
  // Once the whole page is shown, again: a scroll bar may have come or gone.
  textShown.then(fit);

  // Everything drawn again: after a change of colours.
  function redraw() {
    // (A canvas as it started, black, looks the same in every colour scheme.)
    if (painted) drawn.fill(-1);
    fit();
    queueFrame();
  }

  // The 25 rows of `of` (the screen's cells unless told) as text.
  function rows(of = cells) {
    const out = [];
    for (let r = 0; r < ROWS; r++) {
      let t = '';
      for (let x = 0; x < COLS; x++) t += chars ? chars[of[r * COLS + x] & 0xff] : ' ';
      out.push(t);
    }
    return out;
  }

  // The 25 rows as text, their colours (a foreground then a background hex
  // digit per cell), the blinking cells ("1" or "0" per cell), the cursor.
  function text() {
    const colours = [], blink = [];
    for (let r = 0; r < ROWS; r++) {
      let c = '', k = '';
      for (let x = 0; x < COLS; x++) {
        const v = cells[r * COLS + x];
        c += HEX[(v >> 8) & 15] + HEX[(v >> 12) & 7];
        k += (v >> 16) & 1 ? '1' : '0';
      }
      colours.push(c);
      blink.push(k);
    }
    return { rows: rows(), colours, blink, cursor: { col: cursor.col, row: cursor.row } };
  }

  return {
    setFont,
    hasGlyphs: () => glyphs !== null,
    // What the program shows: all 2000 packed cells (byte, foreground << 8,
    // background << 12, blink << 16), the cursor and the bells rung since.
    show(view, col, row, rung) {
      // A whole light grey screen (the acid flash) that may not flash is not
      // drawn: the screen keeps what it showed until the game draws again.
      const grey = view.every((v) => ((v >> 12) & 7) === 7);
      if (grey && !wasGrey && !mayFlash()) {
        mark('flash-mark', 'The screen flashes grey.');
        cursor = { col, row };
        if (rung > 0) bell();
        return;
      }
      wasGrey = grey;
      cells.set(view);
      cursor = { col, row };
      if (rung > 0) bell();
      // Drawn at once, so that even a frame shown for a few milliseconds
      // (the acid flash) reaches the canvas.
      render();
      showText();  // the game's first frame is drawn: the rest of the page may follow
      // A whole light grey screen (the acid flash), counted when the canvas shows it.
      if (cells.every((v) => ((v >> 12) & 7) === 7)) {
        const px = ctx.getImageData(0, 0, 1, 1).data;
        if (px[0] === 0xaa && px[1] === 0xaa && px[2] === 0xaa) greyFrames++;
      }
      // The cells kept as they are; their text is made when asked for (shownAt).
      if (timeline) timeline.push([performance.now(), cells.slice(), null]);
    },
    // Cells drawn as they are, with no cursor or bell (between runs, to test the drawing).
    paint(view) {
      cells.set(view);
      render();
    },
    queueFrame,
    redraw,
    // A key taken by the program at this event time: its echo's latency is measured.
    keyTaken(at) { shownAt.push(at); },
    text,
    rowsOf: rows,
    latencies: () => latencies.slice(),
    frameLatencies: () => frameLatencies.slice(),
    greyFrames: () => greyFrames,
    bells: () => bells,
  };
}
