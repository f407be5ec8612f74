#include "video/frames/frame_extraction.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/run_alongside.h"
#include "platform/files.h"
#include "video/acceleration/decode_choice.h"
#include "video/acceleration/input_probes.h"
#include "video/child_runs/timed_child.h"
#include "video/engine/engine_context.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/frames/contact_sheet.h"
#include "video/frames/frame_command.h"
#include "video/frames/output_prefix.h"
#include "video/media/stream_ends.h"
#include "video/render_tail/header_probes.h"
#include "video/render_tail/render_tail.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/temp_files.h"
#include "video/workspace/workspace_paths.h"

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

// What every frame of one call shares.
struct FrameJob {
  EngineContext context;
  ExtractionRequest request;
  InputAcceleration decoding;
  std::filesystem::path input_file;
  std::optional<std::filesystem::path> tiles_folder;
  std::optional<FrameSize> square_pixels;
};

// The frames' size in square pixels, where the input's stored pixels are not square (and
// its size is known).
std::optional<FrameSize> square_pixel_frames(const MediaInfo& media) {
  const auto picture = display_picture_shape(media, "video");
  if (!picture.ok() || picture->pixels.square()) return std::nullopt;
  return square_pixel_size(*picture);
}

// A frame written to its partial file and checked, not yet under its name.
struct ExtractedFrame {
  ArtifactReservation file;
  CheckedRender checked;
  AccelerationReport acceleration;
  std::optional<ContactSheetTile> tile;
};

// The tail of an image this call writes, checked by its header: its runs answer their own
// failures.
RenderTail image_tail(std::string name) {
  RenderTail tail{RenderRun{PerformanceStage::frame_extraction, std::move(name), false}};
  tail.probe = probe_image_output;
  return tail;
}

// One FFmpeg run for frame `timestamp_seconds`; a failed run is that frame's failure.
Task<Result<platform::ChildOutput>> run_frame(std::shared_ptr<const FrameJob> job, double timestamp_seconds,
                                              std::vector<std::string> args) {
  platform::ChildCommand command;
  command.program = job->context.tools.ffmpeg;
  command.args = std::move(args);
  RenderRun run{PerformanceStage::frame_extraction, "ffmpeg frame extraction"};
  run.failure = [timestamp_seconds](const platform::ChildOutput& ran) {
    return frame_failed(timestamp_seconds, stderr_excerpt(ran.stderr_lines));
  };
  auto running = run_render(job->context.performance, std::move(run), std::move(command));
  co_return co_await std::move(running);
}

bool wrote_images(const FrameRun& run) { return holds_image(run.jpeg) && (!run.tile || holds_image(*run.tile)); }

// FFmpeg's runs for one frame, until an image came out.
Task<Result<FedRun>> run_until_image(std::shared_ptr<const FrameJob> job, FrameRun run) {
  auto first_run = run_frame(job, run.timestamp_seconds, frame_extraction_args(run));
  auto first = co_await std::move(first_run);
  platform::ChildOutput output = ZUVO_CO_TRY(std::move(first));
  if (!wrote_images(run)) {
    // Nothing starts at or after the time, yet the time is inside the video: it falls in
    // the last frame, which is the picture shown then.
    auto last_run = run_frame(job, run.timestamp_seconds, last_frame_extraction_args(run));
    auto last = co_await std::move(last_run);
    output = ZUVO_CO_TRY(std::move(last));
    if (!wrote_images(run)) {
      co_return frame_failed(run.timestamp_seconds,
                             "FFmpeg wrote no image; the time may lie after the last video frame");
    }
  }
  co_return FedRun{std::move(output)};
}

// Frame n (from 1) under its reserved name: FFmpeg's runs, and the tail's check that an
// image came out, brought to stable storage beside the other frames' runs. Until published,
// dropping the reservation removes the partial file this call made.
Task<Result<ExtractedFrame>> extract_frame(std::shared_ptr<const FrameJob> job, std::size_t n,
                                           ArtifactReservation frame) {
  const double timestamp = job->request.timestamps_seconds[n - 1];
  const auto partial = ZUVO_CO_TRY(frame.create_partial());
  FrameRun run{timestamp, job->decoding, job->input_file, partial, std::nullopt, job->square_pixels};
  if (job->tiles_folder) run.tile = *job->tiles_folder / tile_file_name(n);

  RenderRunner runner = [job, run]() { return run_until_image(job, run); };
  auto checking = check_render(job->context, image_tail("ffmpeg frame extraction"), std::move(runner), &frame);
  auto checked = co_await std::move(checking);
  CheckedRender image = ZUVO_CO_TRY(std::move(checked));
  AccelerationReport acceleration = build_acceleration_report({job->decoding}, image.run.stderr_lines.kept_text());
  ExtractedFrame out{std::move(frame), std::move(image), std::move(acceleration), std::nullopt};
  if (run.tile) out.tile = ContactSheetTile{*run.tile, timestamp};
  co_return out;
}

// The sheet drawn into its partial file: a run of the engine's own, which exits as it drew.
Task<Result<FedRun>> draw_sheet(std::vector<ContactSheetTile> tiles, std::filesystem::path partial) {
  const std::string png = ZUVO_CO_TRY(encode_contact_sheet(tiles));
  auto file = platform::create_or_truncate(partial, 0666);
  Status written = file.ok() ? platform::write_all(file->get(), png) : Status(std::move(file).error());
  if (!written.ok()) co_return std::move(written).error().context("could not write contact sheet");
  platform::ChildOutput drawn;
  drawn.exit.code = 0;
  co_return FedRun{std::move(drawn)};
}

// Every name of one call, held before anything is written: of two calls with one prefix,
// the one that holds frame 01 writes and the other is refused with nothing made. A refusal
// releases the names already held.
struct CallNames {
  std::vector<ArtifactReservation> frames;
  std::optional<ArtifactReservation> sheet;
};

Result<CallNames> reserve_call_names(const EngineContext& context, const ExtractionRequest& request) {
  CallNames names;
  names.frames.reserve(request.timestamps_seconds.size());
  for (std::size_t n = 1; n <= request.timestamps_seconds.size(); ++n) {
    names.frames.push_back(
        ZUVO_TRY(reserve_artifact(context, frame_file_name(request.output_prefix, n), kFrameExtension)));
  }
  if (request.contact_sheet) {
    names.sheet.emplace(
        ZUVO_TRY(reserve_artifact(context, contact_sheet_file_name(request.output_prefix), kSheetExtension)));
  }
  return names;
}

Task<Result<FrameExtraction>> run_extraction(EngineContext context, ExtractionRequest request) {
  ZUVO_CO_TRY(check_output_prefix(request.output_prefix));
  ZUVO_CO_TRY(check_frame_count(request.timestamps_seconds.size(), request.contact_sheet));
  auto probing = probe_input_and_decoder(context, request.input_path, true, HeldLength::listed_beside_probe);
  auto probed = co_await std::move(probing);
  const auto [media, probed_decoder] = ZUVO_CO_TRY(std::move(probed));
  if (!media.has_video) co_return Error("input has no video stream", ErrorKind::invalid_input);
  const auto& times = request.timestamps_seconds;
  const double latest = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
  ZUVO_CO_TRY(noting_stated_length(check_frame_times(times, media.duration_seconds), media, latest));
  const auto input_file = ZUVO_CO_TRY(resolve_video_input(context.workspace_root, request.input_path));
  CallNames names = ZUVO_CO_TRY(reserve_call_names(context, request));

  std::optional<TempFolder> tiles_folder;
  if (request.contact_sheet) tiles_folder = ZUVO_CO_TRY(create_scratch_dir());

  auto decode_probing = decode_probe_or_run(probed_decoder, input_file, decoder_settings(context));
  auto decode_probed = co_await std::move(decode_probing);
  const DecodeProbe decode_probe = ZUVO_CO_TRY(std::move(decode_probed));
  const InputAcceleration decoding = ZUVO_CO_TRY(decide_decoder(request.input_path, decode_probe, context.decoder));

  const std::size_t count = request.timestamps_seconds.size();
  auto job = std::make_shared<const FrameJob>(FrameJob{
      context, request, decoding, input_file,
      tiles_folder ? std::optional<std::filesystem::path>(tiles_folder->path()) : std::nullopt,
      square_pixel_frames(media)});
  // The frames run side by side; their outcomes come back in request order, up to the
  // first failure in that order, as if they had run one after another. Each index starts
  // once, so each takes its own name; names of frames never started go when the call ends.
  auto frame_names = std::make_shared<std::vector<ArtifactReservation>>(std::move(names.frames));
  auto extracting = run_side_by_side<ExtractedFrame>(count, one_per_core(), [job, frame_names](std::size_t index) {
    return extract_frame(job, index + 1, std::move((*frame_names)[index]));
  });
  auto extracted = co_await std::move(extracting);

  FrameExtraction out;
  out.input_path = request.input_path;
  std::vector<ContactSheetTile> tiles;
  // Published in order: a failure leaves the frames before it, and the frames after it
  // (still partial files) go with their reservations.
  for (auto& frame : extracted) {
    if (!frame.ok()) co_return std::move(frame).error();
    const FinishedRender published = ZUVO_CO_TRY(publish_checked(context, std::move(frame->checked), frame->file));
    out.artifact_paths.push_back(published.output.path);
    out.acceleration.push_back(std::move(frame->acceleration));
    if (frame->tile) tiles.push_back(std::move(*frame->tile));
  }

  if (names.sheet) {
    ArtifactReservation& sheet = *names.sheet;
    const auto partial = ZUVO_CO_TRY(sheet.create_partial());
    RenderRunner drawing = [tiles = std::move(tiles), partial]() { return draw_sheet(tiles, partial); };
    auto finishing = finish_render(context, image_tail("contact sheet"), std::move(drawing), &sheet);
    auto finished = co_await std::move(finishing);
    out.contact_sheet_path = ZUVO_CO_TRY(std::move(finished)).output.path;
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
