// ---- the text view: the game's own plain text as DOM lines, and what is new, said ----

const KEPT_LINES = 2000;       // of a long game, the last ones
const SAID_LINES = 20;         // at most in one announcement, then "and N more lines"
const SAY_AFTER = 300;         // ms: lines that come together are said together
const SAID_FOR = 4000;         // ms an announcement stays in the live region

// The transcript in `lines` (the text the program hands over with each show,
// line ends and all), its note of lines let go in `letGo`, and the polite live
// region `live`, which hears only the lines written since the last time it spoke.
function makeTranscript(box, lines, letGo, live) {
  let cur = [];              // the line being written, as characters
  let col = 0;
  let current = null;        // its element
  let dropped = 0;
  let pending = [];          // complete lines not yet said
  let echo = null;           // the line the player just sent: its echo is not said again
  let timer = null;

  function element(text) {
    const d = document.createElement('div');
    d.className = 'line';
    d.textContent = text;
    return d;
  }

  function endLine() {
    const text = cur.join('');
    if (current) current.textContent = text;
    else lines.appendChild(element(text));
    current = null;
    cur = [];
    col = 0;
    if (echo !== null && text.endsWith(echo)) echo = null;
    else if (text.trim()) pending.push(text);
    while (lines.childElementCount > KEPT_LINES) {
      lines.firstElementChild.remove();
      dropped++;
    }
    if (dropped) {
      letGo.hidden = false;
      letGo.textContent = dropped + (dropped === 1 ? ' earlier line was' : ' earlier lines were')
        + ' let go (the transcript keeps the last ' + KEPT_LINES + ').';
    }
  }

  let readable = false;
  textReadable.then(() => { readable = true; });
  function say(texts) {
    if (!texts.length) return;
    // Nothing is heard from a live region that is not yet shown (load.js).
    if (!readable) {
      textReadable.then(() => say(texts));
      return;
    }
    // The game may start before the page has finished loading, when a screen
    // reader may not hear the live region yet: what it says waits for that.
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', () => say(texts), { once: true });
      return;
    }
    const node = document.createElement('div');
    for (const t of texts) node.appendChild(element(t));
    live.appendChild(node);
    setTimeout(() => node.remove(), SAID_FOR);
  }

  // The lines written since the last announcement, said now.
  function flush() {
    clearTimeout(timer);
    timer = null;
    if (!pending.length) return;
    const all = pending;
    pending = [];
    const shown = all.slice(0, SAID_LINES);
    if (all.length > SAID_LINES) {
      const more = all.length - SAID_LINES;
      shown.push('and ' + more + (more === 1 ? ' more line' : ' more lines'));
    }
    say(shown);
  }

  return {
    // Text the game wrote: its plain form (glyphs as characters; \n, \r, \b, \a as written).
    add(text) {
      if (!text) return;
      const atBottom = box.scrollTop + box.clientHeight >= box.scrollHeight - 4;
      for (const ch of text) {
        if (ch === '\n') endLine();
        else if (ch === '\r') col = 0;
        else if (ch === '\b') col = Math.max(col - 1, 0);
        else if (ch === '\x07') continue;  // the bell: shown, never written down
        else {
          cur[col++] = ch;
        }
      }
      if (cur.length) {
        if (!current) current = lines.appendChild(element(''));
        current.textContent = cur.join('');
      }
      if (atBottom) box.scrollTop = box.scrollHeight;
      if (pending.length && !timer) timer = setTimeout(flush, SAY_AFTER);
    },
    // The player sent a line: what was said before goes, and its echo is not said.
    sent(line) {
      flush();
      echo = line;
      live.textContent = '';
    },
    flush,
    // Something of the page's own, said at once after the lines before it.
    say(text) {
      flush();
      say([text]);
    },
    // A new run: a line of its own between the two.
    restart() {
      if (cur.length) endLine();
      pending = [];
      echo = null;
    },
  };
}
