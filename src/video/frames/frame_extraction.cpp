#include "video/frames/frame_extraction.h"

#include <cmath>

#include "platform/files.h"
#include "video/acceleration/decode_choice.h"
#include "video/acceleration/input_probes.h"
#include "video/artifact_reservation.h"
#include "video/engine_context.h"
#include "video/ffmpeg_numbers.h"
#include "video/frames/contact_sheet.h"
#include "video/frames/frame_command.h"
#include "video/frames/output_prefix.h"
#include "video/temp_files.h"
#include "video/timed_child.h"
#include "video/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::string_view kFrameExtension = "jpg";
constexpr std::string_view kSheetExtension = "png";

Error frame_failed(double timestamp_seconds, std::string_view cause) {
  return Error("frame extraction failed at " + timestamp_text(timestamp_seconds) + " seconds: " + std::string(cause));
}

// FFmpeg exits 0 and writes nothing when the time lies after the last video frame, so
// an empty partial file (or a missing tile) means no frame.
bool holds_image(const std::filesystem::path& path) {
  const auto status = platform::status_of_link(path);
  return status.ok() && status->type == platform::FileType::regular && status->size_bytes > 0;
}

struct ExtractionRequest {
  std::string input_path;
  std::vector<double> timestamps_seconds;
  std::string output_prefix;
  bool contact_sheet = false;
};

Task<Result<FrameExtraction>> run_extraction(EngineContext context, ExtractionRequest request) {
  ZUVO_CO_TRY(check_output_prefix(request.output_prefix));
  ZUVO_CO_TRY(check_frame_count(request.timestamps_seconds.size(), request.contact_sheet));
  auto probing = probe_input_and_decoder(context, request.input_path, true);
  auto probed = co_await std::move(probing);
  const auto [media, probed_decoder] = ZUVO_CO_TRY(std::move(probed));
  if (!media.has_video) co_return Error("input has no video stream", ErrorKind::invalid_input);
  ZUVO_CO_TRY(check_frame_times(request.timestamps_seconds, media.duration_seconds));
  const auto input_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, request.input_path));

  std::optional<TempFolder> tiles_folder;
  if (request.contact_sheet) tiles_folder = ZUVO_CO_TRY(create_scratch_dir());

  auto decode_probing = decode_probe_or_run(probed_decoder, input_file, decoder_settings(context));
  auto decode_probed = co_await std::move(decode_probing);
  const DecodeProbe decode_probe = ZUVO_CO_TRY(std::move(decode_probed));
  const InputAcceleration decoding = ZUVO_CO_TRY(decide_decoder(request.input_path, decode_probe, context.decoder));

  FrameExtraction out;
  out.input_path = request.input_path;
  std::vector<ContactSheetTile> tiles;
  for (std::size_t n = 1; n <= request.timestamps_seconds.size(); ++n) {
    const double timestamp = request.timestamps_seconds[n - 1];
    auto frame = ZUVO_CO_TRY(reserve_artifact(context, frame_file_name(request.output_prefix, n), kFrameExtension));
    // FFmpeg writes a partial file of this call's; the frame's name appears only once it holds an image.
    const auto partial = ZUVO_CO_TRY(frame.create_partial());
    FrameRun run{timestamp, decoding, input_file, partial, std::nullopt};
    if (tiles_folder) run.tile = tiles_folder->path() / tile_file_name(n);

    platform::ChildCommand command;
    command.program = context.tools.ffmpeg;
    command.args = frame_extraction_args(run);
    auto running = run_timed_child(context.performance, PerformanceStage::frame_extraction, std::move(command));
    auto ran = co_await std::move(running);
    // Until published, dropping the reservation removes the partial file this call made.
    if (!ran.ok()) {
      if (ran.error().kind() == ErrorKind::cancelled) co_return std::move(ran).error();
      co_return std::move(ran).error().context("failed to launch ffmpeg frame extraction");
    }
    if (!ran->exit.success()) co_return frame_failed(timestamp, stderr_excerpt(ran->stderr_bytes));
    if (!holds_image(partial) || (run.tile && !holds_image(*run.tile))) {
      co_return frame_failed(timestamp, "FFmpeg wrote no image; the time may lie after the last video frame");
    }
    ZUVO_CO_TRY(frame.publish());
    out.artifact_paths.push_back(workspace_display_path(context.workspace_root, frame.path()));
    out.acceleration.push_back(build_acceleration_report({decoding}, ran->stderr_bytes));
    if (run.tile) tiles.push_back({*run.tile, timestamp});
  }

  if (request.contact_sheet) {
    auto sheet = ZUVO_CO_TRY(
        reserve_artifact(context, contact_sheet_file_name(request.output_prefix), kSheetExtension));
    ZUVO_CO_TRY(build_contact_sheet(tiles, sheet.path()));
    sheet.mark_created();
    sheet.keep();
    out.contact_sheet_path = workspace_display_path(context.workspace_root, sheet.path());
  }
  co_return out;
}

}  // namespace

std::string timestamp_text(double seconds) {
  if (std::isnan(seconds)) return "NaN";
  if (std::isinf(seconds)) return seconds > 0 ? "inf" : "-inf";
  return shortest_decimal(seconds);
}

Status check_frame_count(std::size_t count, bool contact_sheet) {
  const std::size_t limit = contact_sheet ? kMaxFramesWithSheet : kMaxFramesWithoutSheet;
  if (count < 1 || count > limit) {
    return Error("timestamps_seconds must contain between 1 and " + std::to_string(limit) + " values",
                 ErrorKind::invalid_input);
  }
  return {};
}

Status check_frame_times(const std::vector<double>& timestamps_seconds, double media_duration_seconds) {
  for (const double t : timestamps_seconds) {
    if (!std::isfinite(t) || t < 0 || t >= media_duration_seconds) {
      return Error("timestamp " + timestamp_text(t) + " is outside video duration 0.." +
                       timestamp_text(media_duration_seconds),
                   ErrorKind::invalid_input);
    }
  }
  return {};
}

Task<Result<FrameExtraction>> extract_frames(const EngineContext& context, std::string input_path,
                                             std::vector<double> timestamps_seconds, std::string output_prefix,
                                             bool contact_sheet) {
  return run_extraction(context, ExtractionRequest{std::move(input_path), std::move(timestamps_seconds),
                                                   std::move(output_prefix), contact_sheet});
}

}  // namespace zuvo
