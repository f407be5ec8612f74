// Shared by the interop tests: generated clips and the first JSON answer of a tool call.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

// FFmpeg runs without holding up the event loop: tests running alongside keep talking to the engine.
export const ffmpeg = (...args) =>
  promisify(execFile)("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", ...args]);

// A picture over audio joined from lavfi sources, one after another.
export function makeClipWithSounds(path, picture, sounds) {
  const inputs = sounds.flatMap((sound) => ["-f", "lavfi", "-i", sound]);
  const labels = sounds.map((_, i) => `[${i + 1}:a]`).join("");
  return ffmpeg(
    "-f", "lavfi", "-i", picture, ...inputs,
    "-filter_complex", `${labels}concat=n=${sounds.length}:v=0:a=1[a]`, "-map", "0:v", "-map", "[a]",
    "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", path,
  );
}

export function firstJson(result) {
  return JSON.parse(result.content[0].text);
}
