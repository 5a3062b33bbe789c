// ---- page controls: one run at a time, messages, export, import, reset, the hook for automation ----
//
// URL parameters: ?clock=HH:MM:SS.CC runs on the virtual clock (pauses take no
// time, every draw reproducible); ?space=NAME keeps the word files apart from a
// player's, under NAME; ?fresh empties that space first (alone: space "fresh").
// window.morv.screen() and window.morv.status() are for automation (README).

// (params, fresh, space and prefix: load.js.)
// A word file holds 41 lines of at most 255 bytes at the most; beyond this an import is a mistake.
const IMPORT_LIMIT = 64 * 1024;

const $ = (id) => document.getElementById(id);
const store = makeStore(prefix);
let emptyFirst = fresh;  // ?fresh: done once the program has named its files, and this tab holds the run
// Reset's question; ?fresh on the player's own space asks it too.
const RESET_QUESTION = 'Put the default word files back? Everything the cast has learned here is lost.';
$('export').disabled = true;  // until then there is no list of what to export

let ended = null;   // the exit status once the run is over
const running = () => ended === null;
// With ?timeline: when each frame was drawn and what it held (for the measurements).
const timeline = params.has('timeline') ? [] : null;
// And every showing the program handed over, as handed (cells, cursor, bells, text, line).
const handed = timeline ? [] : null;
const canvas = $('screen');
const input = $('keys');
const transcript = makeTranscript($('transcript'), $('lines'), $('let-go'), $('announce'));
// Set before the screen, which asks them how to look.
let screen = null;
const settings = makeSettings(() => { if (screen) screen.redraw(); });
screen = makeScreen(canvas, $('screen-box'), () => (running() && !replay) || replayRunning(), timeline, {
  noFlash: settings.noFlash,
  contrast: settings.contrast,
  larger: settings.larger,
  said: (text) => transcript.say(text),
});
settings.apply();
const sharing = makeSharing(() => start({ defaults: true }));
let linesSent = 0;    // of this run
const keys = makeKeys(input, canvas, running, (at) => screen.keyTaken(at), {
  waiting: () => transcript.flush(),
  sent(line) {
    transcript.sent(line);
    // The first visit's notice is for before the game: it goes with the first line.
    if (linesSent++ === 0 && $('messages').classList.contains('notice')) clearMessages();
  },
  refused: (text) => {
    clearMessages();
    message(replay ? 'Nothing was typed: a replay takes no keys (Back to your game is below it).' : text);
  },
});

// ---- messages and the end of a run ----
// The program's note that it starts from the defaults is information, not a
// warning; every other message is one.
const NOTICE = 'No saved words were found';
let resetDone = false;  // the player put the defaults back: the next run need not say so again
let defaultsGame = false;  // this run plays from the default word files, in memory (its own message says so)
function message(text) {
  if ((resetDone || defaultsGame) && text.startsWith(NOTICE)) return;
  showText();
  const p = $('messages');
  if (!p.textContent) p.classList.toggle('notice', text.startsWith(NOTICE));
  else p.classList.remove('notice');
  p.textContent = p.textContent ? p.textContent + ' ' + text : text;
}
function clearMessages() {
  $('messages').textContent = '';
  $('messages').classList.remove('notice');
}

function finished(status) {
  ended = status;
  resetDone = false;
  keys.stop();
  let text = 'The run has ended.';
  if (status === 255) text = 'Interrupted: nothing was saved.';
  else if (status !== 0) text = 'The run stopped (status ' + status + ').';
  $('ended-text').textContent = text;
  $('ended').hidden = false;
  transcript.say(text);
  setBetweenRuns(true);
  screen.queueFrame();
  sharing.offer();
  focusShown($('again'));
}

function setBetweenRuns(between) {
  $('reset').disabled = !between;
  $('import').disabled = !between;
  $('import-button').disabled = !between;
}

// ---- one run ----
const clockParam = params.get('clock') || '';
let startedAt = 0;
let fontBits = null;  // the font's 256 glyphs (see the start below)
// A run; with { defaults: true } one from the default word files whose record
// can be shared, played in memory so that the player's own files stay as they are.
function start(how) {
  defaultsGame = Boolean(how && how.defaults);
  sharing.hide();
  ended = null;
  keys.reset();
  transcript.restart();
  linesSent = 0;
  $('ended').hidden = true;
  clearMessages();
  setBetweenRuns(false);
  if (defaultsGame) {
    message('A new game from the default word files: its record can be shared. Your own word files stay as '
            + 'they are, and what this game learns is not kept.');
    $('messages').classList.add('notice');
  }
  startedAt = performance.now();
  startProgram({
    morvStore: defaultsGame ? makeMemoryStore() : store,
    morvPage: {
      clock: clockParam,
      // The cells, the cursor and the bells for the screen; the plain text
      // written since the last show and the line being typed for the text view.
      show(view, col, row, rung, text, line) {
        if (handed) handed.push([view.slice(), col, row, rung, text, line]);
        screen.show(view, col, row, rung);
        if (text !== undefined) transcript.add(text);
        if (line !== undefined) keys.mirror(line);
      },
      interrupted: keys.interrupted,
      nextKey: keys.nextKey,
      wait: keys.wait,
      message,
      recorded: sharing.recorded,
      cast: sharing.cast,
      finished,
    },
    onRuntimeInitialized() {
      learnFileNames(this);
      $('export').disabled = false;
      const kept = () => KEPT_FILES.some((name) => store.get(name) !== null);
      if (emptyFirst && store.usable() && (space !== 'player' || !kept() || confirm(RESET_QUESTION))) {
        for (const name of KEPT_FILES) store.remove(name);
      }
      emptyFirst = false;
      if (!screen.hasGlyphs()) screen.setFont(this, fontBits);
      keys.attach(this);
    },
  });
  focusShown(input);
}

// ---- export, import, reset ----
function exportArchive() {
  const files = [];
  for (const name of KEPT_FILES) {
    const data = store.get(name);
    if (data !== null) files.push([name, data]);
  }
  return zipArchive(files);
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
$('import-button').addEventListener('click', () => $('import').click());
$('import').addEventListener('change', async (e) => {
  await importFiles([...e.target.files]);
  e.target.value = '';
});

$('reset').addEventListener('click', () => {
  if (ended === null) return;
  if (!confirm(RESET_QUESTION)) return;
  for (const name of KEPT_FILES) store.remove(name);
  $('messages').textContent = '';
  message('The default word files are back for the next run.');
  resetDone = true;
});

$('again').addEventListener('click', () => start());

// A reload or a close in the middle of a run would lose it: the browser asks first.
window.addEventListener('beforeunload', (e) => {
  if (!startedAt || !running()) return undefined;
  e.preventDefault();
  e.returnValue = '';
  return '';
});

// The keys a touch keyboard lacks; the box keeps the focus (and the keyboard stays up).
for (const b of document.querySelectorAll('#keybar button')) {
  b.addEventListener('pointerdown', (e) => e.preventDefault());
  b.addEventListener('click', () => {
    if (running()) keys.press(b.dataset.key);
    input.focus();
  });
}

// "How to play" is open on a first visit and folded on later ones.
const VISITED_KEY = 'morv-page:visited';
try {
  $('how').open = !localStorage.getItem(VISITED_KEY);
  localStorage.setItem(VISITED_KEY, '1');
} catch (e) {
  $('how').open = true;
}

// ---- the hook for automation ----
window.morv = {
  screen: screen.text,
  // null while the run goes on, then its exit status.
  status: () => ended,
  waiting: keys.waiting,
  exportArchive,
  importFiles,
  latencies: screen.latencies,
  frameLatencies: screen.frameLatencies,
  greyFrames: screen.greyFrames,
  bells: screen.bells,
  // Between runs: draws the given 2000 packed cells (the program's own form:
  // byte, foreground << 8, background << 12, blink << 16), to test the drawing.
  paint(view) {
    if (ended === null || view.length !== COLS * ROWS) return false;
    screen.paint(view);
    return true;
  },
  // The first time a frame held this text (milliseconds since the page was opened), with ?timeline.
  shownAt: (text) => {
    const f = timeline && timeline.find((e) => {
      if (e[2] === null) e[2] = screen.rowsOf(e[1]).join('\n');
      return e[2].includes(text);
    });
    return f ? f[0] : null;
  },
  // With ?timeline: how many showings the program handed over, and how many of
  // them changed nothing (the same cells, cursor and line as the one before, no
  // bell, no text).
  showings: () => {
    let same = 0;
    for (let i = 1; i < handed.length; i++) {
      const [v, col, row, rung, text, line] = handed[i], before = handed[i - 1];
      if (rung === 0 && !text && col === before[1] && row === before[2] && line === before[5]
          && v.every((c, k) => c === before[0][k])) same++;
    }
    return { handed: handed.length, same };
  },
  startedAt: () => startedAt,
  space,
};
