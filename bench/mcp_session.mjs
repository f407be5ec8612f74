// A bare MCP session with the engine over its standard streams, for benchmarks:
// no client library, so its own cost stays out of the figures.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// `program` is the engine, or any other MCP server on standard streams (with its `args`).
// With `ownGroup` the server leads a process group of its own, which `killGroup` ends with
// every child in it: a run that has to be abandoned leaves nothing running.
export function startSession(program, workspace, env = process.env, args = [], { ownGroup = false } = {}) {
  const child = spawn(program, args, {
    env: { ...env, MARLET_ROOT: workspace },
    stdio: ["pipe", "pipe", "ignore"],
    detached: ownGroup,
  });
  const waiting = new Map();
  createInterface({ input: child.stdout }).on("line", (line) => {
    const message = JSON.parse(line);
    waiting.get(message.id)?.resolve(message);
    waiting.delete(message.id);
  });
  // A server that dies fails what waits on it, so a crash shows instead of a hang (Node
  // would end with status 13 on the never-settled wait).
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  exited.then(({ code, signal }) => {
    for (const { reject } of waiting.values()) reject(new Error(`${program} ended (${signal ?? `status ${code}`})`));
    waiting.clear();
  });
  // Writing to a server that died fails with EPIPE; its exit above is what gets reported.
  child.stdin.on("error", () => {});
  let next = 1;
  const request = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = next++;
      waiting.set(id, { resolve, reject });
      child.stdin.write(JSON.stringify({ jsonrpc: "2.0", id, method, params }) + "\n");
    });
  const initialize = () =>
    request("initialize", { protocolVersion: "2025-11-25", capabilities: {}, clientInfo: { name: "bench", version: "1" } });
  const close = async () => {
    child.stdin.end();
    await exited;
  };
  // Raw bytes on the engine's input, for lines no client would send.
  const write = (text) => child.stdin.write(text);
  const killGroup = async () => {
    if (!ownGroup) throw new Error("killGroup needs a session started with ownGroup");
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // The group has already ended.
    }
    await exited;
  };
  return { request, initialize, close, write, killGroup, pid: child.pid };
}
