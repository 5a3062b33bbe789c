// ---- replay: a record played back in a space of its own ----
//
// A link (#r= and the record's text form) or a chosen record file is played by
// a run of the program of its own: the record's starting word files in memory,
// its saves going nowhere, the player's stored files never asked for. The
// record's time runs here, at the speed chosen, still while paused.

// The largest record file read: its text form at the most a record may unpack
// to (the program checks again, and says why).
const RECORD_FILE_LIMIT = (16 << 20) / 2 * 3;
const SPEEDS = { '1': 1, '4': 4, 'now': Infinity };
const REFUSED = 201;  // the program's status for a record it does not play

let replay = null;  // the replay going on or over, until the page goes back to the game
let plays = 0;      // replays begun on this page
const replayRunning = () => replay !== null && replay.status === null;

// The browser's own DecompressionStream, at most `limit` bytes; a text saying
// what is wrong when it cannot. Browsers word their errors differently: what
// none of the known words fits is "damaged".
async function inflate(packed, limit) {
  if (typeof DecompressionStream === 'undefined') return 'this browser cannot unpack it (no DecompressionStream)';
  const reader = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
  const parts = [];
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        return 'it unpacks to more than ' + (limit >> 20) + ' MiB';
      }
      parts.push(value);
    }
  } catch (e) {
    const said = String(e && e.message);
    if (/junk|trailing|after the end/i.test(said)) return 'it goes on past its end';
    if (/truncat|unexpected end|incomplete/i.test(said)) return 'it is cut short';
    return 'it is damaged (it does not unpack)';
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) { out.set(p, at); at += p.length; }
  return out;
}

// The replay's own time, in ms of the recorded game: it runs at `speed` times
// the page's while playing, stands still while paused, and "at once" lets
// every wait go (the page still gets its turn now and then, to draw and to
// hear the controls).
function makeReplayTime() {
  let base = 0, since = performance.now(), speed = 1, playing = true;
  let waiter = null, timer = null, lastTurn = performance.now();
  const now = () => (playing && speed !== Infinity ? base + (performance.now() - since) * speed : base);
  function settle() {
    clearTimeout(timer);
    timer = null;
    if (!waiter || !playing) return;
    if (speed === Infinity) base = Math.max(base, waiter.at);
    const left = waiter.at - now();
    if (left > 0) {
      timer = setTimeout(settle, Math.max(1, Math.ceil(left / speed)));
      return;
    }
    const w = waiter;
    waiter = null;
    // A turn for the page after every 50 ms of work, at no other wait.
    if (performance.now() - lastTurn < 50) {
      w.resolve();
    } else {
      lastTurn = performance.now();
      setTimeout(w.resolve, 0);
    }
  }
  // Whatever changes, the time so far is kept.
  function change(f) {
    base = now();
    since = performance.now();
    f();
    settle();
  }
  return {
    until(at) {
      return new Promise((resolve) => { waiter = { at, resolve }; settle(); });
    },
    setSpeed: (s) => change(() => { speed = s; }),
    setPlaying: (p) => change(() => { playing = p; }),
    playing: () => playing,
    now,
  };
}

// The replay's space in place of the game's controls, until the page goes back (a load of its own).
function enterReplaySpace() {
  $('replay').hidden = false;
  for (const id of ['bar', 'keybar', 'share', 'words', 'records']) $(id).hidden = true;
}

function verdictShown(text, good) {
  $('replay-verdict').textContent = text;
  $('replay-verdict').classList.toggle('bad', !good);
}

function say(text) {
  clearMessages();
  message(text);
  transcript.say(text);
}

// Plays `given` (a link's text or a file's bytes, as a Uint8Array); `from` names it.
function startReplay(given, from) {
  const time = makeReplayTime();
  plays++;
  replay = { status: null, verdict: null, why: '', files: {}, time, given, from };
  keys.reset();
  transcript.restart();
  clearMessages();
  enterReplaySpace();
  $('replay-what').textContent = 'Replaying ' + from + '.';
  $('replay-verdict').textContent = '';
  $('replay-play').disabled = false;
  $('replay-play').textContent = 'Pause';
  // The speed chosen stays (a replay from the start, a form the browser restored).
  time.setSpeed(SPEEDS[document.querySelector('input[name=speed]:checked').value]);
  const r = replay;
  startProgram({
    morvPage: {
      replay: given,
      inflate,
      replayUntil: (at) => time.until(at),
      about(real, defaults) {
        $('replay-what').textContent = 'Replaying ' + from + ': a game on the ' + (real ? 'real' : 'virtual')
          + ' clock, from ' + (defaults ? 'the default word files' : 'its own word files')
          + '. It plays apart from your word files, which it never changes, and takes no keys.';
      },
      show(view, col, row, rung, text) {
        screen.show(view, col, row, rung);
        if (text !== undefined) transcript.add(text);
      },
      interrupted: () => false,
      nextKey: () => new Promise(() => {}),  // never asked: the record gives the keys
      wait: (ms) => new Promise((resolve) => setTimeout(() => resolve(0), ms)),
      message,
      refused(text) {
        verdictShown('The record was refused: ' + text + '.', false);
        say('The record was refused: ' + text + '.');
      },
      verdict(text, why) {
        r.verdict = text;
        r.why = why;
        verdictShown(text + (why ? ' (' + why + ')' : '') + '.', !why);
        transcript.say(text);
      },
      replayedFile(name, bytes) { r.files[name] = bytes; },
      finished(status) {
        r.status = status;
        r.endedAt = time.now();
        // A record refused has nothing to play again.
        $('replay-play').disabled = status === REFUSED;
        $('replay-play').textContent = 'Replay from the start';
        screen.queueFrame();
        focusShown($('replay-back'));
      },
    },
    onRuntimeInitialized() {
      if (!screen.hasGlyphs()) screen.setFont(this, fontBits);
    },
  });
  focusShown($('replay-play'));
}

// The record of the page's address (#r=...), if it has one.
const linkedRecord = () => (location.hash.startsWith('#r=') ? new TextEncoder().encode(location.hash) : null);

$('replay-play').addEventListener('click', () => {
  if (replay && !replayRunning()) {
    if (replay.status !== REFUSED) startReplay(replay.given, replay.from);
    return;
  }
  if (!replayRunning()) return;
  const on = !replay.time.playing();
  replay.time.setPlaying(on);
  $('replay-play').textContent = on ? 'Pause' : 'Play';
  transcript.say(on ? 'Playing.' : 'Paused.');
});
for (const radio of document.querySelectorAll('input[name=speed]')) {
  radio.addEventListener('change', () => { if (replay) replay.time.setSpeed(SPEEDS[radio.value]); });
}
// Back to the player's own game: the page as it opens without a record.
$('replay-back').addEventListener('click', () => {
  location.href = location.pathname + location.search;
});
// A link pasted into this page's address: a page of its own (a run going on asks first).
window.addEventListener('hashchange', () => { if (linkedRecord()) location.reload(); });

$('replay-choose').addEventListener('click', () => $('replay-file').click());
$('replay-file').addEventListener('change', async (e) => {
  const f = e.target.files[0];
  e.target.value = '';
  if (!f) return;
  if (ended === null) {
    say('A record replays between runs: end this one first (END, or Ctrl-C).');
    return;
  }
  if (f.size > RECORD_FILE_LIMIT) {
    say('The record was refused: the record \'' + f.name + '\' is larger than any record can be.');
    return;
  }
  startReplay(new Uint8Array(await f.arrayBuffer()), 'the record \'' + f.name + '\'');
});

// For automation: the replay's state, null before one.
window.morv.replay = () => replay && {
  status: replay.status,
  verdict: replay.verdict,
  why: replay.why,
  files: Object.fromEntries(Object.entries(replay.files).map(([n, b]) => [n, Array.from(b)])),
  time: replay.time.now(),
  playing: replay.time.playing(),
  // The replay's own time when it ended.
  endedAt: replay.endedAt,
  plays,
};
