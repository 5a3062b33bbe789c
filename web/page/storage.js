// ---- storage: one localStorage item per file, its bytes as a Latin-1 string ----

const WORD_FILES = ['memory', 'actions', 'maggot', 'bird', 'nord', 'verns'];
const KEPT_FILES = WORD_FILES.concat(['fecalmatter.dmp']);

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
