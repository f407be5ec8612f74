// Behaviour of the review and submitted pages: the selection count, the active card, the
// card time labels, status polling and the resume message's copy button.
(() => {
  "use strict";

  const pollDelayMs = 3000;
  const connectedText = "Local review server connected · checking render progress";
  const lostText = "Local review connection lost. Saved choices remain on disk; ask your assistant to resume.";
  const unverifiedText = "Chat connection could not be verified. Ask your assistant to resume this review.";
  const copiedText = "Copied";
  const copyRefusedText = "Select and copy the resume message manually.";

  // Minutes and seconds as the server writes a card's time: 75.5 s is 01:15.50.
  const cardTime = (seconds) =>
    `${String(Math.floor(seconds / 60)).padStart(2, "0")}:${(seconds % 60).toFixed(2).padStart(5, "0")}`;

  const form = document.querySelector("[data-review-form]");
  if (form) {
    const count = document.querySelector("[data-selection-count]");
    const showCount = () => {
      const ticked = form.querySelectorAll("input[name=remove]:checked").length;
      if (count) count.textContent = `${ticked} ${ticked === 1 ? "sound" : "sounds"} selected`;
    };
    form.addEventListener("change", (event) => {
      if (event.target.matches?.("input[name=remove]")) showCount();
    });
    // The browser may restore ticks on a reload, and the server writes the plural for one.
    showCount();

    // The card the user last worked in; the overview follows it.
    const activate = (event) => {
      const card = event.target.closest?.(".sound-card");
      if (!card || card.classList.contains("is-active")) return;
      for (const other of form.querySelectorAll(".sound-card.is-active")) {
        other.classList.remove("is-active");
        other.removeAttribute("aria-current");
      }
      card.classList.add("is-active");
      card.setAttribute("aria-current", "true");
      const box = card.querySelector("input[name=remove]");
      card.dispatchEvent(new CustomEvent("zuvo-active-card", { bubbles: true, detail: { index: Number(box?.value) } }));
    };
    form.addEventListener("click", activate);
    form.addEventListener("focusin", activate);
  }

  // A waveform announces its range in sample-local whole milliseconds, once when it connects
  // and after every change; the card's label shows the selection's start in source time.
  document.addEventListener("zuvo-range-change", (event) => {
    const waveform = event.target.closest?.("zuvo-waveform");
    const label = waveform?.closest(".sound-card")?.querySelector("[data-card-time]");
    const startMs = Number(event.detail?.startMs);
    if (!label || !Number.isFinite(startMs)) return;
    let sourceStart;
    try {
      sourceStart = Number(JSON.parse(waveform.dataset.config).sourceStart);
    } catch {
      return;
    }
    if (Number.isFinite(sourceStart)) label.textContent = cardTime(sourceStart + startMs / 1000);
  });

  // Status polling: each GET "/" renders the session's files anew. One fetch at a time, the
  // next one pollDelayMs after the last has ended.
  const watched = ["[data-handoff]", "[data-host-status]"]
    .map((selector) => ({ selector, element: document.querySelector(selector) }))
    .filter(({ element }) => element);
  if (watched.length > 0) {
    const connection = document.querySelector("[data-connection]");
    const hostStatus = document.querySelector("[data-host-status]");
    // What the server last sent, so an unchanged status is left alone (an opened
    // "Why it stopped" stays open).
    for (const entry of watched) entry.shown = entry.element.innerHTML;
    const poll = async () => {
      try {
        const response = await fetch("/", { cache: "no-store" });
        if (!response.ok) throw new Error(`status ${response.status}`);
        const fetched = new DOMParser().parseFromString(await response.text(), "text/html");
        for (const entry of watched) {
          const fresh = fetched.querySelector(entry.selector);
          if (fresh && fresh.innerHTML !== entry.shown) {
            entry.element.innerHTML = fresh.innerHTML;
            entry.shown = fresh.innerHTML;
          }
        }
        if (connection) connection.textContent = connectedText;
      } catch {
        if (connection) connection.textContent = lostText;
        if (hostStatus) {
          hostStatus.textContent = unverifiedText;
          // Shown again when the server answers, even if its text did not change.
          for (const entry of watched) if (entry.element === hostStatus) entry.shown = null;
        }
      } finally {
        setTimeout(poll, pollDelayMs);
      }
    };
    poll();
  }

  const copyButton = document.querySelector("[data-copy-resume]");
  const message = document.querySelector("[data-resume]");
  if (copyButton && message) {
    const copyStatus = document.querySelector("[data-copy-status]");
    const say = (text) => {
      if (copyStatus) copyStatus.textContent = text;
    };
    copyButton.addEventListener("click", async () => {
      try {
        if (!navigator.clipboard) throw new Error("no clipboard");
        await navigator.clipboard.writeText(message.value);
        say(copiedText);
      } catch {
        // Ready for the user's own copy.
        message.focus();
        message.select();
        say(copyRefusedText);
      }
    });
  }
})();
