// ---- storage: one localStorage item per file, its bytes as a Latin-1 string ----

// The files the page keeps, as the program names them: known once the program
// has loaded (learnFileNames). The word files a player may import come first.
const KEPT_FILES = [];
const WORD_FILES = [];
function learnFileNames(M) {
  if (KEPT_FILES.length) return;
  for (let i = 0, at; (at = M._morv_file_name(i)) !== 0; i++) KEPT_FILES.push(M.UTF8ToString(at));
  WORD_FILES.push(...KEPT_FILES.slice(0, M._morv_word_file_count()));
}

// The files of one space (?space=NAME) under "morv:NAME:file:"; the program
// reads and writes them through this object (Module.morvStore).
function makeStore(prefix) {
  return {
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
}
