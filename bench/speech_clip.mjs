// A generated talk for the render benchmarks: 1280x720 30 fps picture with speech-like AAC
// audio at 48 kHz, phrases of voiced sound and hiss between pauses that silence detection with
// its defaults (-35 dB for 0.8 s) finds: one pause every two seconds on average. Made once per
// length and kept in a cache folder, since ten minutes of it take minutes to encode.
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, renameSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const speechClipCache = join(tmpdir(), "zuvo-bench-speech-clips");
const kSampleRate = 48000;
// Changes whenever the clip's content changes, so a stale cached clip is never reused.
const kVersion = 1;

// The same clip on every machine and every run.
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Phrases of 0.4-1.4 s and pauses of 0.9-1.3 s: each pause is a silence at the defaults, and
// removing one with the default 0.1 s padding takes 0.7-1.1 s out.
export function speechTimeline(seconds) {
  const random = seededRandom(59);
  const phrases = [];
  let t = 0.4;
  while (t < seconds - 0.6) {
    const length = Math.min(0.4 + random(), seconds - 0.3 - t);
    phrases.push({ start: t, end: t + length, pitch: 100 + 120 * random(), rate: 3.5 + 3 * random() });
    t += length + 0.9 + 0.4 * random();
  }
  return phrases;
}

// One second of stereo 16-bit PCM at a time: a gliding voiced tone with falling harmonics,
// opened and closed at syllable rate, with hiss on top; a -60 dB noise floor in the pauses.
function* pcmSeconds(seconds) {
  const phrases = speechTimeline(seconds);
  const noise = seededRandom(7);
  let phraseIndex = 0;
  let phase = 0;
  for (let second = 0; second < seconds; second++) {
    const frames = Math.min(kSampleRate, Math.round((seconds - second) * kSampleRate));
    const chunk = Buffer.alloc(frames * 4);
    for (let i = 0; i < frames; i++) {
      const t = second + i / kSampleRate;
      while (phraseIndex < phrases.length && phrases[phraseIndex].end <= t) phraseIndex++;
      const phrase = phrases[phraseIndex];
      let sample = 0.001 * (2 * noise() - 1);
      if (phrase && t >= phrase.start) {
        const inside = t - phrase.start;
        const edge = Math.min(1, inside / 0.02, (phrase.end - t) / 0.02);
        const syllable = 0.35 + 0.65 * Math.abs(Math.sin(Math.PI * phrase.rate * inside));
        const pitch = phrase.pitch * (1 + 0.15 * Math.sin(2 * Math.PI * 0.7 * inside));
        phase += (2 * Math.PI * pitch) / kSampleRate;
        let voiced = 0;
        for (let harmonic = 1; harmonic <= 6; harmonic++) voiced += Math.sin(harmonic * phase) / harmonic;
        sample += edge * syllable * (0.22 * voiced + 0.05 * (2 * noise() - 1));
      }
      const value = Math.max(-32768, Math.min(32767, Math.round(sample * 32767)));
      chunk.writeInt16LE(value, 4 * i);
      chunk.writeInt16LE(value, 4 * i + 2);
    }
    yield chunk;
  }
}

function encode(seconds, output) {
  return new Promise((resolve, reject) => {
    const ffmpeg = spawn("ffmpeg", [
      "-hide_banner", "-nostdin", "-loglevel", "error",
      "-f", "lavfi", "-i", `testsrc2=size=1280x720:rate=30:duration=${seconds}`,
      "-f", "s16le", "-ar", String(kSampleRate), "-ac", "2", "-i", "pipe:0",
      "-map", "0:v:0", "-map", "1:a:0",
      "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
      "-c:a", "aac", "-b:a", "160k", "-ar", String(kSampleRate), "-t", String(seconds), "-f", "mp4", output,
    ], { stdio: ["pipe", "ignore", "pipe"] });
    let stderr = "";
    ffmpeg.stderr.on("data", (chunk) => { stderr = (stderr + chunk).slice(-4000); });
    ffmpeg.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`ffmpeg exited ${code}: ${stderr}`))));
    ffmpeg.stdin.on("error", () => {});
    const pcm = pcmSeconds(seconds);
    const feed = () => {
      for (let next = pcm.next(); !next.done; next = pcm.next()) {
        if (!ffmpeg.stdin.write(next.value)) {
          ffmpeg.stdin.once("drain", feed);
          return;
        }
      }
      ffmpeg.stdin.end();
    };
    feed();
  });
}

// The cached clip of `seconds` seconds, made first when missing.
export async function speechClip(seconds) {
  mkdirSync(speechClipCache, { recursive: true });
  const clip = join(speechClipCache, `talk-${seconds}s-v${kVersion}.mp4`);
  if (existsSync(clip)) return clip;
  // Made under another name and moved in whole, so an interrupted run leaves no half clip.
  const partial = `${clip}.${process.pid}.partial`;
  try {
    await encode(seconds, partial);
    renameSync(partial, clip);
  } finally {
    rmSync(partial, { force: true });
  }
  return clip;
}
