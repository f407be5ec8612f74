// The waveform elements of the review page. `zuvo-waveform` is one card's sample: its
// selection in whole milliseconds from the sample's start, with two handles, the hidden
// form fields that carry them, and playback of the selection alone. `zuvo-waveform-overview`
// is the whole recording, marking where the active card's selection lies in it.
(() => {
  "use strict";

  const savedNote = "Saved range. Adjust if needed, then save your choices.";
  const suggestedNote = "Suggested range—not approved. Listen, adjust, then tick Remove.";
  // Only the page's own samples are ever fetched for selection playback.
  const sampleAddress = /^\/audio\/\d+$/;
  const smallStepMs = 1;
  const largeStepMs = 100;
  const svgNamespace = "http://www.w3.org/2000/svg";
  // The drawing's coordinate box; the element stretches it to its width.
  const drawingWidth = 600;
  const drawingHeight = 64;

  const clamp = (value, low, high) => Math.min(Math.max(value, low), high);
  const seconds = (ms) => (ms / 1000).toFixed(3);

  function readConfig(element) {
    try {
      const config = JSON.parse(element.dataset.config ?? "");
      return config && typeof config === "object" ? config : null;
    } catch {
      return null;
    }
  }

  function make(tag, className, attributes = {}) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    return node;
  }

  // Every shadow tree takes the page's one stylesheet.
  function styledShadow(host) {
    const root = host.attachShadow({ mode: "open" });
    const link = make("link", "", { rel: "stylesheet", href: "/review.css" });
    link.addEventListener("load", () => host.setAttribute("data-styled", ""), { once: true });
    root.append(link);
    return root;
  }

  // One bar per peak, centred in its column; a missing peak is drawn flat.
  function peaksDrawing(peaks, className) {
    const svg = document.createElementNS(svgNamespace, "svg");
    svg.setAttribute("class", className);
    svg.setAttribute("viewBox", `0 0 ${drawingWidth} ${drawingHeight}`);
    svg.setAttribute("preserveAspectRatio", "none");
    svg.setAttribute("aria-hidden", "true");
    const list = Array.isArray(peaks) ? peaks : [];
    const middle = drawingHeight / 2;
    const reach = middle - 6;
    let d = "";
    list.forEach((peak, k) => {
      const amplitude = Number.isFinite(peak) ? clamp(Math.abs(peak), 0, 1) : 0;
      const x = ((k + 0.5) * drawingWidth) / list.length;
      const half = Math.max(amplitude * reach, 0.5);
      d += `M${x.toFixed(2)},${(middle - half).toFixed(2)}V${(middle + half).toFixed(2)}`;
    });
    const path = document.createElementNS(svgNamespace, "path");
    path.setAttribute("d", d);
    svg.append(path);
    return svg;
  }

  // One audio context for the page, made on the first click (a user gesture), and one
  // selection playing at a time.
  let audioContext = null;
  let playingWaveform = null;

  class ZuvoWaveform extends HTMLElement {
    connectedCallback() {
      if (this.shadowRoot) {
        this.#announce();
        return;
      }
      const config = readConfig(this);
      const durationMs = Math.round(Number(config?.duration) * 1000);
      const start = Number(config?.start);
      const end = Number(config?.end);
      // Without a usable range the static drawing stays, and no handles reach the form.
      if (!Number.isInteger(config?.index) || !(durationMs > 0) || !Number.isFinite(start) || !Number.isFinite(end)) {
        return;
      }
      this.config = config;
      this.durationMs = durationMs;
      this.endMs = clamp(Math.round(end * 1000), 0, durationMs);
      this.startMs = clamp(Math.round(start * 1000), 0, this.endMs);
      this.#build();
      this.#render();
      this.#announce();
    }

    disconnectedCallback() {
      if (playingWaveform === this) this.#stop();
    }

    // Where the selection lies in the source recording, in seconds.
    get sourceRange() {
      const base = Number(this.config?.sourceStart);
      if (!Number.isFinite(base)) return null;
      return { start: base + this.startMs / 1000, end: base + this.endMs / 1000 };
    }

    get label() {
      return String(this.config?.label ?? "");
    }

    #build() {
      const root = styledShadow(this);
      const label = this.label;
      const frame = make("div", "waveform");
      this.track = make("div", "waveform-track");
      this.track.append(peaksDrawing(this.config.peaks, "waveform-bars"));
      this.selection = make("div", "waveform-selection", { title: "Drag to move the selection" });
      this.startHandle = this.#handle("start", `Selection start, ${label}`);
      this.endHandle = this.#handle("end", `Selection end, ${label}`);
      this.playhead = make("div", "waveform-playhead", { hidden: "" });
      this.track.append(this.selection, this.playhead, this.startHandle, this.endHandle);

      const controls = make("div", "waveform-controls");
      this.playButton = make("button", "waveform-play", { type: "button" });
      this.playable = sampleAddress.test(String(this.config.audioUrl ?? ""));
      this.playButton.disabled = !this.playable;
      this.playButton.addEventListener("click", () => this.#togglePlayback());
      this.readout = make("span", "waveform-range");
      this.status = make("span", "waveform-status", { role: "status" });
      controls.append(this.playButton, this.readout, this.status);

      const note = make("p", "waveform-note");
      const lead = make("span", "waveform-note-lead");
      lead.textContent = this.config.saved === true ? savedNote : suggestedNote;
      note.append(lead, ` ${String(this.config.note ?? "")}`);

      frame.append(this.track, controls, note);
      root.append(frame);
      this.#dragWith(this.selection, "both");
      this.#dragWith(this.startHandle, "start");
      this.#dragWith(this.endHandle, "end");
      this.#showPlaying(false);
      this.inputs = { start: this.#hiddenInput("start"), end: this.#hiddenInput("end") };
    }

    #handle(which, label) {
      const handle = make("div", `waveform-handle waveform-handle-${which}`, {
        role: "slider",
        tabindex: "0",
        "aria-label": label,
        "aria-valuemin": "0",
        "aria-valuemax": String(this.durationMs),
      });
      handle.addEventListener("keydown", (event) => {
        const step = event.shiftKey ? largeStepMs : smallStepMs;
        const direction = { ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1 }[event.key];
        if (!direction) return;
        event.preventDefault();
        if (which === "start") this.#setRange(this.startMs + direction * step, this.endMs, which);
        else this.#setRange(this.startMs, this.endMs + direction * step, which);
      });
      return handle;
    }

    // The light-DOM inputs are what the form posts; a shadow tree's would not be.
    #hiddenInput(which) {
      const name = `${which}_${this.config.index}`;
      let input = [...this.children].find((child) => child.matches("input[type=hidden]") && child.name === name);
      if (!input) {
        input = make("input", "", { type: "hidden", name });
        this.append(input);
      }
      return input;
    }

    // Drags move by the pointer's distance, so a handle never jumps to where it was grabbed.
    #dragWith(target, which) {
      target.addEventListener("pointerdown", (event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        if (which !== "both") target.focus();
        target.setPointerCapture(event.pointerId);
        const width = this.track.getBoundingClientRect().width;
        const from = { x: event.clientX, start: this.startMs, end: this.endMs };
        const move = (moved) => {
          const deltaMs = width > 0 ? Math.round(((moved.clientX - from.x) / width) * this.durationMs) : 0;
          if (which === "start") this.#setRange(from.start + deltaMs, this.endMs, which);
          else if (which === "end") this.#setRange(this.startMs, from.end + deltaMs, which);
          else {
            const length = from.end - from.start;
            const start = clamp(from.start + deltaMs, 0, this.durationMs - length);
            this.#setRange(start, start + length, which);
          }
        };
        const finish = () => {
          target.removeEventListener("pointermove", move);
          target.removeEventListener("pointerup", finish);
          target.removeEventListener("pointercancel", finish);
          target.removeEventListener("lostpointercapture", finish);
          this.track.classList.remove("is-dragging");
        };
        this.track.classList.add("is-dragging");
        target.addEventListener("pointermove", move);
        target.addEventListener("pointerup", finish);
        target.addEventListener("pointercancel", finish);
        target.addEventListener("lostpointercapture", finish);
      });
    }

    // Each end stays inside the sample and at least a millisecond from the other, so the
    // handles never meet or cross.
    #setRange(start, end, moved) {
      let nextStart = Math.round(start);
      let nextEnd = Math.round(end);
      if (moved === "start") {
        nextStart = clamp(nextStart, 0, Math.max(0, this.endMs - 1));
        nextEnd = this.endMs;
      } else if (moved === "end") {
        nextEnd = clamp(nextEnd, Math.min(this.durationMs, this.startMs + 1), this.durationMs);
        nextStart = this.startMs;
      }
      if (nextStart === this.startMs && nextEnd === this.endMs) return;
      this.startMs = nextStart;
      this.endMs = nextEnd;
      if (playingWaveform === this) this.#stop();
      this.#render();
      this.#announce();
    }

    #render() {
      const percent = (ms) => `${(ms / this.durationMs) * 100}%`;
      this.selection.style.left = percent(this.startMs);
      this.selection.style.width = percent(this.endMs - this.startMs);
      this.startHandle.style.left = percent(this.startMs);
      this.endHandle.style.left = percent(this.endMs);
      for (const [handle, ms] of [[this.startHandle, this.startMs], [this.endHandle, this.endMs]]) {
        handle.setAttribute("aria-valuenow", String(ms));
        handle.setAttribute("aria-valuetext", `${seconds(ms)} s`);
      }
      this.readout.textContent = `${seconds(this.startMs)}–${seconds(this.endMs)} s · ${this.endMs - this.startMs} ms`;
      this.inputs.start.value = String(this.startMs);
      this.inputs.end.value = String(this.endMs);
    }

    #announce() {
      if (!this.inputs) return;
      const detail = { index: this.config.index, startMs: this.startMs, endMs: this.endMs };
      this.dispatchEvent(new CustomEvent("zuvo-range-change", { bubbles: true, composed: true, detail }));
    }

    // The sample is fetched and decoded once, on the first play.
    #decodedSample(context) {
      this.decoding ??= fetch(this.config.audioUrl, { credentials: "same-origin" })
        .then((response) => {
          if (!response.ok) throw new Error(`the sample answered ${response.status}`);
          return response.arrayBuffer();
        })
        .then((bytes) => context.decodeAudioData(bytes))
        .catch((failure) => {
          this.decoding = null;
          throw failure;
        });
      return this.decoding;
    }

    async #togglePlayback() {
      if (playingWaveform === this) {
        this.#stop();
        return;
      }
      if (!this.playable || !sampleAddress.test(String(this.config.audioUrl ?? ""))) return;
      if (playingWaveform) playingWaveform.#stop();
      this.status.textContent = "";
      const Context = window.AudioContext ?? window.webkitAudioContext;
      audioContext ??= new Context();
      const context = audioContext;
      const resuming = context.state === "suspended" ? context.resume() : Promise.resolve();
      playingWaveform = this;
      this.#showPlaying(true);
      let buffer;
      try {
        [buffer] = await Promise.all([this.#decodedSample(context), resuming]);
      } catch {
        if (playingWaveform === this) this.#stop();
        this.status.textContent = "Selection playback failed. The play button still plays the full sample.";
        return;
      }
      // Stopped, or the range changed, while the sample was loading.
      if (playingWaveform !== this) return;
      const offset = Math.min(this.startMs / 1000, buffer.duration);
      const length = Math.max(0, Math.min(this.endMs / 1000, buffer.duration) - offset);
      const source = context.createBufferSource();
      source.buffer = buffer;
      source.connect(context.destination);
      source.addEventListener("ended", () => {
        if (this.source === source) this.#stop();
      });
      this.source = source;
      this.playbackStart = { at: context.currentTime, offset, length };
      source.start(0, offset, length);
      this.#followPlayhead(context);
    }

    #followPlayhead(context) {
      const step = () => {
        if (playingWaveform !== this || !this.playbackStart) return;
        const { at, offset, length } = this.playbackStart;
        const position = offset + clamp(context.currentTime - at, 0, length);
        this.playhead.style.left = `${((position * 1000) / this.durationMs) * 100}%`;
        this.playhead.hidden = false;
        requestAnimationFrame(step);
      };
      requestAnimationFrame(step);
    }

    #stop() {
      const source = this.source;
      this.source = null;
      this.playbackStart = null;
      if (source) {
        try {
          source.stop();
        } catch {
          // Already ended.
        }
        source.disconnect();
      }
      if (playingWaveform === this) playingWaveform = null;
      this.#showPlaying(false);
    }

    #showPlaying(playing) {
      this.toggleAttribute("data-playing", playing);
      const action = playing ? "Stop selection" : "Play selection";
      this.playButton.textContent = action;
      this.playButton.setAttribute("aria-label", `${action} of ${this.label}`);
      this.playhead.hidden = true;
    }
  }

  // The whole recording, with the active card's selection marked in source time. The
  // active card is the one the user last pointed at or focused; at first, the first card.
  class ZuvoWaveformOverview extends HTMLElement {
    connectedCallback() {
      if (this.shadowRoot) return;
      const config = readConfig(this);
      this.durationSeconds = Number(config?.duration);
      const root = styledShadow(this);
      const frame = make("div", "overview");
      const heading = make("div", "overview-heading");
      const source = make("span", "overview-source");
      source.textContent = this.dataset.sourceLabel ?? "";
      this.caption = make("span", "overview-range", { "aria-live": "polite" });
      heading.append(source, this.caption);
      this.track = make("div", "overview-track");
      this.marker = make("div", "overview-marker", { hidden: "" });
      this.track.append(peaksDrawing(config?.peaks, "overview-bars"), this.marker);
      frame.append(heading, this.track);
      root.append(frame);

      this.active = null;
      document.addEventListener("zuvo-range-change", (event) => {
        const card = event.target;
        if (!this.#follows(card)) return;
        if (!this.active?.isConnected) this.active = card;
        if (card === this.active) this.#show();
      });
      const activate = (event) => {
        const card = this.#cardOf(event);
        if (!card || card === this.active) return;
        this.active = card;
        this.#show();
      };
      document.addEventListener("pointerdown", activate, true);
      document.addEventListener("focusin", activate, true);
      document.addEventListener("zuvo-active-card", activate);
      // Cards upgraded before this element announced themselves already.
      const first = [...document.querySelectorAll("zuvo-waveform")].find((card) => this.#follows(card));
      if (first) {
        this.active = first;
        this.#show();
      }
    }

    #follows(card) {
      if (!(card instanceof ZuvoWaveform) || !card.sourceRange) return false;
      const group = this.dataset.linkGroup;
      return !group || card.dataset.linkGroup === group;
    }

    #cardOf(event) {
      for (const node of event.composedPath()) {
        if (node instanceof ZuvoWaveform) return this.#follows(node) ? node : null;
        if (node instanceof Element && node.matches(".sound-card")) {
          const card = node.querySelector("zuvo-waveform");
          return this.#follows(card) ? card : null;
        }
      }
      return null;
    }

    #show() {
      const range = this.active?.sourceRange;
      if (!range) return;
      this.caption.textContent = `${this.active.label}: ${range.start.toFixed(3)}–${range.end.toFixed(3)} s`;
      if (!(this.durationSeconds > 0)) return;
      const left = clamp(range.start / this.durationSeconds, 0, 1);
      const right = clamp(range.end / this.durationSeconds, left, 1);
      this.marker.style.left = `${left * 100}%`;
      this.marker.style.width = `${(right - left) * 100}%`;
      this.marker.hidden = false;
    }
  }

  customElements.define("zuvo-waveform-overview", ZuvoWaveformOverview);
  customElements.define("zuvo-waveform", ZuvoWaveform);
})();
