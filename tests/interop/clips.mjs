// Shared by the interop tests: generated clips and the first JSON answer of a tool call.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

// FFmpeg runs without holding up the event loop: tests running alongside keep talking to the engine.
export const ffmpeg = (...args) =>
  promisify(execFile)("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", ...args]);

// Mono 48 kHz pieces of sound for `makeClipWithSounds`.
export const tone = (hz, seconds) => ({ source: `sine=frequency=${hz}:sample_rate=48000:duration=${seconds}`, seconds });
export const silence = (seconds) => ({ source: `anullsrc=r=48000:cl=mono:d=${seconds}`, seconds });

// A small test picture over the sounds joined one after another, as long as they are together.
export function makeClipWithSounds(path, sounds) {
  const seconds = Number(sounds.reduce((sum, sound) => sum + sound.seconds, 0).toFixed(3));
  const inputs = sounds.flatMap((sound) => ["-f", "lavfi", "-i", sound.source]);
  const labels = sounds.map((_, i) => `[${i + 1}:a]`).join("");
  return ffmpeg(
    "-f", "lavfi", "-i", `testsrc2=size=160x120:rate=25:duration=${seconds}`, ...inputs,
    "-filter_complex", `${labels}concat=n=${sounds.length}:v=0:a=1[a]`, "-map", "0:v", "-map", "[a]",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path,
  );
}

export function firstJson(result) {
  return JSON.parse(result.content[0].text);
}
