// Generated media kept between runs: made by FFmpeg into a temporary name and moved into
// place, so a broken run never leaves a half file.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, renameSync } from "node:fs";
import { join } from "node:path";

export function cachedByFfmpeg(folder, name, args, progress = (line) => console.error(line)) {
  mkdirSync(folder, { recursive: true });
  const path = join(folder, name);
  if (existsSync(path)) return path;
  progress(`making ${path}`);
  const partial = `${path}.partial${name.slice(name.lastIndexOf("."))}`;
  execFileSync("ffmpeg", ["-hide_banner", "-nostdin", "-loglevel", "error", "-y", ...args, partial]);
  renameSync(partial, path);
  return path;
}
