// ---- settings: kept per browser (never per ?space, never exported, no word file) ----

const SETTINGS_KEY = 'morv-page:settings';
const SETTING_BOXES = { noFlash: 'no-flash', larger: 'larger', contrast: 'contrast', showScreen: 'show-screen' };

// The player's choices, remembered in this browser, and the system's wish for
// less motion, which counts as "no flashing" whatever the box says.
// `changed()` hears of every change.
function makeSettings(changed) {
  let kept = {};
  try { kept = JSON.parse(localStorage.getItem(SETTINGS_KEY) || '{}') || {}; } catch (e) { kept = {}; }
  const reduced = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  const settings = {
    noFlash: () => Boolean(kept.noFlash) || Boolean(reduced && reduced.matches),
    larger: () => Boolean(kept.larger),
    contrast: () => Boolean(kept.contrast),
    showScreen: () => Boolean(kept.showScreen),
  };
  function apply() {
    document.body.classList.toggle('larger', settings.larger());
    document.body.classList.toggle('contrast', settings.contrast());
    document.body.classList.toggle('show-screen', settings.showScreen());
    changed();
  }
  for (const [name, id] of Object.entries(SETTING_BOXES)) {
    const box = document.getElementById(id);
    box.checked = Boolean(kept[name]);
    box.addEventListener('change', () => {
      kept[name] = box.checked;
      try { localStorage.setItem(SETTINGS_KEY, JSON.stringify(kept)); } catch (e) { /* kept for this visit */ }
      apply();
    });
  }
  if (reduced && reduced.addEventListener) reduced.addEventListener('change', apply);
  settings.apply = apply;
  return settings;
}
