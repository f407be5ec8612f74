// The review theme: on the root element's data-theme and on the picker, kept in browser storage.
(() => {
  "use strict";
  const themes = ["brisel", "dark", "sage"];
  const storageKey = "zuvo.review.theme";
  const known = (value) => (themes.includes(value) ? value : themes[0]);

  // Storage may be switched off or throw (private windows, file policies): the default applies.
  let stored = null;
  try {
    stored = localStorage.getItem(storageKey);
  } catch {}

  const picker = document.querySelector("[data-theme-picker]");
  const apply = (value) => {
    const theme = known(value);
    document.documentElement.dataset.theme = theme;
    if (picker) picker.value = theme;
    return theme;
  };
  apply(stored);
  picker?.addEventListener("change", () => {
    const theme = apply(picker.value);
    try {
      localStorage.setItem(storageKey, theme);
    } catch {}
  });
})();
