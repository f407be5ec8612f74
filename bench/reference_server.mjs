// The start-up benchmark's reference: an MCP server on standard input and output made with the
// official TypeScript SDK (the version tests/interop pins, from its installed node_modules),
// listing 26 tools under the engine's tool names with small input schemas. Its tools answer
// with a fixed text; only its start-up and listing are measured.
// usage: node bench/reference_server.mjs
const sdk = new URL("../tests/interop/node_modules/@modelcontextprotocol/sdk/dist/esm/", import.meta.url);
const { McpServer } = await import(new URL("server/mcp.js", sdk));
const { StdioServerTransport } = await import(new URL("server/stdio.js", sdk));
const { z } = await import(new URL("../tests/interop/node_modules/zod/index.js", import.meta.url));

const toolNames = [
  "video_get_editing_guidance", "video_export_capcut", "video_save_caption_style", "video_correct_transcript",
  "video_export_subtitles", "video_propose_clips", "video_render_clip_plan", "video_list_media", "video_inspect",
  "video_export_artifact", "video_detect_silence", "video_transcribe", "video_render_captions", "video_finish",
  "video_mix_audio", "video_extract_frames", "video_render_cut", "video_render_transition", "video_render_broll",
  "video_review_audio_events", "video_open_audio_review", "video_wait_audio_review",
  "video_acknowledge_audio_review", "video_prepare_playback", "video_remove_silence", "video_cleanup_speech",
];

const server = new McpServer(
  { name: "zuvo-reference", version: "0.3.0" },
  { instructions: "A reference server for the start-up benchmark." },
);
for (const name of toolNames) {
  server.registerTool(
    name,
    {
      description: `The reference's ${name}.`,
      inputSchema: {
        input_path: z.string().describe("Workspace-relative input path"),
        output_name: z.string().optional().describe("File name for the artifacts folder"),
        quality: z.enum(["draft", "final"]).optional(),
        ranges: z.array(z.object({ start_seconds: z.number(), end_seconds: z.number() })).optional(),
      },
      annotations: { readOnlyHint: false, destructiveHint: false, idempotentHint: false, openWorldHint: false },
    },
    async () => ({ content: [{ type: "text", text: "{}" }] }),
  );
}
await server.connect(new StdioServerTransport());
