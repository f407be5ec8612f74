// Placeholder theme picker: the chosen theme on the root element, kept in browser storage.
(() => {
  const themes = ["brisel", "dark", "sage"];
  const key = "zuvo.review.theme";
  const pick = (value) => (themes.includes(value) ? value : "brisel");
  let stored = null;
  try { stored = localStorage.getItem(key); } catch (_) {}
  const apply = (value) => { document.documentElement.dataset.theme = pick(value); };
  apply(stored);
  const picker = document.querySelector("[data-theme-picker]");
  if (!picker) return;
  picker.value = pick(stored);
  picker.addEventListener("change", () => {
    apply(picker.value);
    try { localStorage.setItem(key, pick(picker.value)); } catch (_) {}
  });
})();
