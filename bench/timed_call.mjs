// One measured tool call for the render series: a fresh engine session whose FFmpeg and FFprobe
// children log their peak memory (child_memory.mjs), stopped with every child it started when
// it has no answer within a limit; and the plain re-encode each call is held against.
import { groupMembersPeakKb, overlappingPeakKb, processPeakKb } from "./child_memory.mjs";
import { startSession } from "./mcp_session.mjs";

export const mb = (kb) => Number((kb / 1024).toFixed(1));

export function describeRun(run) {
  return `${run.program} ${((run.end - run.start) / 1000).toFixed(2)} s ${mb(run.maxKb)} MB`;
}

// The re-encode: the input alone, then the engine's render command from its video encoder on
// (encoder and its settings, audio codec and bit rate, container flags) with any graph or
// maps left out. The engine's own options before its input (logging, decoder choice, no
// autorotation) are left out too: they change nothing for this input and cost nothing measurable.
export function plainReencodeArguments(render, input) {
  const encoderStart = render.indexOf("-c:v");
  if (encoderStart < 0) throw new Error(`no video encoder in the engine's render: ${render.join(" ")}`);
  const dropped = new Set(["-map", "-filter_complex", "-filter_complex_script", "-vf", "-af", "-filter:v", "-filter:a"]);
  const encoder = [];
  for (let i = encoderStart; i < render.length - 1; i++) {
    if (dropped.has(render[i])) i++;
    else encoder.push(render[i]);
  }
  return ["-hide_banner", "-nostdin", "-i", input, ...encoder];
}

// One call in a fresh session, so its children and the engine's own peak are the call's.
// `tools` is memoryLoggingTools' result, first on `env`'s search path. Gives { ms, childrenKb,
// engineKb, runs } with `report` or `error`, or { stopped } when the limit passed first.
export async function timedToolCall({ kadrel, workspace, env, tools, name, args, limitSeconds }) {
  const engine = startSession(kadrel, workspace, env, [], { ownGroup: true });
  await engine.initialize();
  const mark = tools.mark();
  const started = performance.now();
  const asked = engine.request("tools/call", { name, arguments: args });
  asked.catch(() => {});  // a call stopped at the limit fails when its engine is killed
  let timer;
  const limit = new Promise((resolve) => { timer = setTimeout(resolve, limitSeconds * 1000, null); });
  const answer = await Promise.race([asked, limit]);
  const ms = performance.now() - started;
  clearTimeout(timer);
  if (answer === null) {
    const holding = groupMembersPeakKb(engine.pid, engine.pid);
    await engine.killGroup();
    return {
      stopped: {
        call: `no answer in ${limitSeconds} s`,
        children_running_at_stop: holding.map((member) => `${member.name} ${mb(member.maxKb)} MB`),
        children_peak_mb_at_stop: mb(holding.reduce((sum, member) => sum + member.maxKb, 0)),
        children_ended_before_stop: tools.runsSince(mark).map(describeRun),
      },
    };
  }
  const engineKb = processPeakKb(engine.pid);
  await engine.close();
  const runs = tools.runsSince(mark);
  const outcome = { ms, childrenKb: overlappingPeakKb(runs), engineKb, runs };
  if (answer.result?.isError !== false) return { ...outcome, error: answer.result?.content?.[0]?.text ?? answer };
  return { ...outcome, report: JSON.parse(answer.result.content[0].text) };
}
