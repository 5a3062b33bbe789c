// ---- sharing a finished run: its link, its record as a file, its terminal recording ----
//
// The program records every run at the same seams as the command line's
// --record and hands the record over uncompressed when the run ends; the page
// packs it here, with the browser's own deflate (the zlib form that the
// native program unpacks), into the binary file and the link's text form.

// Longer links are cut short by some mail and chat programs and refused by some servers.
const LINK_LIMIT = 8000;
const RECORD_FILE = 'morv-game.morv';
const CAST_FILE = 'morv-game.cast';

// The record's bytes packed as the binary file holds them.
async function packRecord(raw) {
  const packed = new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate'));
  return new Uint8Array(await new Response(packed).arrayBuffer());
}

// base64url without padding: the link's text form of the packed bytes.
function recordText(packed) {
  let s = '';
  for (let i = 0; i < packed.length; i += 0x8000) s += String.fromCharCode.apply(null, packed.subarray(i, i + 0x8000));
  return btoa(s).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A link to the page itself: its address without the query (a test's space or
// clock is no part of a game someone else opens) and without any fragment.
function pageAddress() {
  return location.href.replace(/[?#].*$/, '');
}

function offerFile(bytes, type, name) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The browser's memory as a store: a game from the default word files leaves
// the player's own files as they are, and keeps nothing once the page closes.
function makeMemoryStore() {
  const files = new Map();
  return {
    usable: () => true,
    get: (name) => (files.has(name) ? files.get(name) : null),
    put(name, bytes) { files.set(name, bytes.slice()); return 0; },
    remove(name) { files.delete(name); },
  };
}

// The sharing box (#share) for one run at a time: `newGame` starts a game
// from the default word files.
function makeSharing(newGame) {
  const box = $('share');
  const said = $('share-said');
  let run = null;  // { packed: Promise of the bytes, defaults, why, cast, link }

  function say(text) {
    said.textContent = text;
  }
  function hideLink() {
    $('share-link-box').hidden = true;
    $('share-link').value = '';
  }

  // Between the run's end and the offer: the program's record and terminal recording.
  function recorded(raw, defaults, why) {
    run = { raw, defaults, why, cast: null, link: null, packed: null };
    if (raw) {
      run.packed = packRecord(raw);
      run.packed.catch(() => {});  // said when the player asks for it
    }
  }
  function cast(bytes) {
    if (run) run.cast = bytes;
  }

  function offer() {
    if (!run) return;
    box.hidden = false;
    hideLink();
    $('privacy').hidden = true;
    say('');
    const none = !run.raw;
    $('share-link-button').disabled = none;
    $('download-record').disabled = none;
    $('download-cast').disabled = !run.cast;
    if (none) say('This run has no record to share: ' + (run.why || 'it was not made') + '.');
  }
  function hide() {
    box.hidden = true;
    run = null;
  }

  async function packed() {
    try {
      return await run.packed;
    } catch (e) {
      say(typeof CompressionStream === 'undefined'
        ? 'This browser cannot pack the record (it has no CompressionStream): a recent browser can share the game.'
        : 'The record could not be packed in this browser: ' + e.message);
      return null;
    }
  }

  async function makeLink() {
    const bytes = await packed();
    if (!bytes) return;
    const link = pageAddress() + '#r=' + recordText(bytes);
    if (link.length > LINK_LIMIT) {
      say('This game\'s link would be ' + link.length.toLocaleString('en') + ' characters long, more than a link '
          + 'can safely carry (about ' + LINK_LIMIT.toLocaleString('en') + '): download the record and send the file '
          + 'instead; the page and morv --replay read it as they read a link.');
      $('download-record').focus();
      return;
    }
    run.link = link;
    $('share-link').value = link;
    $('share-link-box').hidden = false;
    $('share-link').focus();
    $('share-link').select();
    say('The link is ready (' + link.length.toLocaleString('en') + ' characters): copy it and send it. '
        + 'Opening it plays this game back.'
        + (location.protocol === 'file:' ? ' This page was opened from a file, so the link works only where that '
           + 'file is: elsewhere, send the record or the link to a published copy of the page.' : ''));
  }

  $('share-link-button').addEventListener('click', () => {
    if (!run || !run.raw) return;
    hideLink();
    if (run.defaults) {
      makeLink();
      return;
    }
    // The word files this run started from go into the record whole.
    $('privacy').hidden = false;
    say('');
    $('share-anyway').focus();
  });
  $('share-anyway').addEventListener('click', () => {
    $('privacy').hidden = true;
    makeLink();
  });
  $('share-defaults').addEventListener('click', newGame);
  $('copy-link').addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText($('share-link').value);
      say('The link is copied.');
    } catch (e) {
      $('share-link').select();
      say('The browser refused to copy: the link is selected, copy it with the keyboard or the menu.');
    }
  });
  $('download-record').addEventListener('click', async () => {
    const bytes = await packed();
    if (!bytes) return;
    offerFile(bytes, 'application/octet-stream', RECORD_FILE);
    say('The record is saved as ' + RECORD_FILE + ': morv --replay ' + RECORD_FILE + ' plays it back.'
        + (run.defaults ? '' : ' It carries the word files this game started from.'));
  });
  $('download-cast').addEventListener('click', () => {
    if (!run || !run.cast) return;
    offerFile(run.cast, 'application/x-asciicast', CAST_FILE);
    say('The terminal recording is saved as ' + CAST_FILE + ' (asciicast, 80x25).');
  });

  return {
    recorded,
    cast,
    offer,
    hide,
    // For automation: the packed record of the last run, and its link once made.
    packed: () => (run && run.packed ? run.packed : Promise.resolve(null)),
    link: () => (run ? run.link : null),
  };
}
