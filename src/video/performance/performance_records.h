// The records of the performance report file, each declared once; the file's
// keys follow these declarations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/record.h"
#include "video/engine/tool_paths.h"
#include "video/performance/performance_stage.h"
#include "video/performance/resource_sample.h"

namespace zuvo {

// One measured stage: a child process run or a stretch of in-process work.
struct StageEvent {
  // Tied to the event's place in the report, so removing or reordering events would make the ids
  // wrong.
  Usize id;
  PerformanceStage stage = PerformanceStage::inspect;
  double start_seconds = 0;
  // None is not the same as 0: an event can end with a duration of 0.
  std::optional<double> duration_seconds;
  StageStatus status = StageStatus::running;
  // None also covers in-process work and a child that did not end normally, so it has to be read
  // together with `status`.
  std::optional<I32> exit_code;
  // This and the next two flags start false and record only what was seen; false does not show
  // that the hardware went unused.
  bool hardware_decode_observed = false;
  bool videotoolbox_encoder_observed = false;
  bool metal_device_reported = false;
  // The latest sample at that moment may have been taken earlier, so its own time can lie before
  // start_seconds.
  std::optional<ResourceSample> resources_at_start;
  std::optional<ResourceSample> resources_at_end;
  U64 resource_sample_count;
  // Applies to in-process stages; a failed child is described by its status and exit code.
  std::optional<FailureClass> failure_class;

  static constexpr std::string_view record_name = "StageEvent";
  // Pairs each key of the file with its member and description. A new member needs an entry here
  // as well as its declaration, and changing a key's text changes the file's layout even when the
  // member keeps its name.
  static constexpr auto fields() {
    using R = StageEvent;
    // A tuple, since the entries point to members of different types. failure_class is the only
    // entry marked to be left out when it has no value; the other optional members carry no such
    // mark.
    return std::tuple{
        field("id", &R::id, "Position in the report's events."),
        field("stage", &R::stage, "The measured stage."),
        field("start_seconds", &R::start_seconds, "Seconds since the report's start when the event began."),
        field("duration_seconds", &R::duration_seconds, "Seconds from begin to end; none while running."),
        field("status", &R::status, "How the event ended, or running."),
        field("exit_code", &R::exit_code, "The child's exit code when it ended normally."),
        field("hardware_decode_observed", &R::hardware_decode_observed, "FFmpeg decoded on VideoToolbox."),
        field("videotoolbox_encoder_observed", &R::videotoolbox_encoder_observed,
              "FFmpeg encoded with h264_videotoolbox."),
        field("metal_device_reported", &R::metal_device_reported, "whisper-cli reported a Metal device."),
        field("resources_at_start", &R::resources_at_start, "The latest host sample when the event began."),
        field("resources_at_end", &R::resources_at_end, "The latest host sample when the event ended."),
        field("resource_sample_count", &R::resource_sample_count, "Samples appended while the event ran."),
        field("failure_class", &R::failure_class, "Why an in-process stage failed.").omitted_when_absent(),
    };
  }
};

// One MCP tool call, timed end to end.
struct ToolCallRecord {
  std::string tool;
  double start_seconds = 0;
  std::optional<double> duration_seconds;
  // Three states: none while the call is open, then true or false once it has closed.
  std::optional<bool> succeeded;

  static constexpr std::string_view record_name = "ToolCallRecord";
  // Works as StageEvent::fields does: the text in quotes is the key, so a member can be renamed
  // without changing the file.
  static constexpr auto fields() {
    using R = ToolCallRecord;
    return std::tuple{
        field("tool", &R::tool, "The name the call is timed under."),
        field("start_seconds", &R::start_seconds, "Seconds since the report's start when the call opened."),
        field("duration_seconds", &R::duration_seconds, "Seconds from open to close; none while open."),
        field("succeeded", &R::succeeded, "Whether the call succeeded; none while open."),
    };
  }
};

// Why the engine's own digest is missing.
enum class BinaryHashUnavailable : std::uint8_t { executable_location, executable_read };

// Gives each reason the text it is known by. A new enumerator needs its own entry below, as
// nothing here derives the text from the enumerator.
template <>
struct EnumInfo<BinaryHashUnavailable> {
  static constexpr std::string_view name = "BinaryHashUnavailable";
  // The array's size comes from its entries, so adding one needs no count to be changed.
  static constexpr std::array values{
      EnumValue<BinaryHashUnavailable>{BinaryHashUnavailable::executable_location, "executable_location"},
      EnumValue<BinaryHashUnavailable>{BinaryHashUnavailable::executable_read, "executable_read"},
  };
};

// Everything the report file holds, in the file's order.
struct PerformanceReportContent {
  ToolSource tool_source = ToolSource::development_path;
  U32 schema_version;
  std::string zuvo_version;
  std::string os;
  std::string arch;
  U32 logical_cpus;
  bool debug_build = false;
  // Goes with binary_sha256_unavailable: when the digest is none, that member says whether finding
  // or reading the executable was the obstacle.
  std::optional<std::string> binary_sha256;
  std::optional<BinaryHashUnavailable> binary_sha256_unavailable;
  std::optional<std::string> ffmpeg_version;
  std::optional<std::string> chip;
  std::optional<U64> memory_bytes;
  std::string coverage;
  std::string privacy;
  double elapsed_session_seconds = 0;
  // Overlapping events count in full: one from 0 to 4 s and one from 2 to 6 s add up to 8 s, so
  // this can exceed elapsed_session_seconds.
  double measured_stage_seconds = 0;
  // Counted when the event begins, so failed and unfinished attempts are included; the same holds
  // for transcription_attempts.
  U64 video_encode_attempts;
  U64 transcription_attempts;
  std::vector<StageEvent> events;
  std::vector<ToolCallRecord> tool_calls;
  // Time shared by several calls counts once, unlike measured_stage_seconds: closed calls from 0
  // to 4 s and from 2 to 6 s give 6 s.
  double tool_call_seconds = 0;
  std::string resource_coverage;
  // Samples belong to the time events were running, so a gap between two of them may be idle time
  // and not a lost reading.
  std::vector<ResourceSample> resource_samples;

  // Differs from the struct's own name, so take the record's name from here and not from the type.
  static constexpr std::string_view record_name = "PerformanceReport";
  // The entries stand in the same order as the members above, which is the file's order; a new
  // member belongs at the same place in both lists.
  static constexpr auto fields() {
    using R = PerformanceReportContent;
    return std::tuple{
        field("tool_source", &R::tool_source, "How the engine's tools were found."),
        field("schema_version", &R::schema_version, "Version of this layout."),
        field("zuvo_version", &R::zuvo_version, "The engine's version."),
        field("os", &R::os, "Operating system."),
        field("arch", &R::arch, "Processor architecture."),
        field("logical_cpus", &R::logical_cpus, "Online logical processors."),
        field("debug_build", &R::debug_build, "True in a development build."),
        field("binary_sha256", &R::binary_sha256, "SHA-256 of the engine's executable."),
        field("binary_sha256_unavailable", &R::binary_sha256_unavailable, "Why binary_sha256 is missing."),
        field("ffmpeg_version", &R::ffmpeg_version, "FFmpeg's version number."),
        field("chip", &R::chip, "The processor's brand name."),
        field("memory_bytes", &R::memory_bytes, "Physical memory size."),
        field("coverage", &R::coverage, "What the stage events cover."),
        field("privacy", &R::privacy, "What the report never holds."),
        field("elapsed_session_seconds", &R::elapsed_session_seconds, "Seconds at the latest recorded moment."),
        field("measured_stage_seconds", &R::measured_stage_seconds, "Sum of the ended events' durations."),
        field("video_encode_attempts", &R::video_encode_attempts, "Events begun in a video-encoding stage."),
        field("transcription_attempts", &R::transcription_attempts, "Events begun in stage transcription."),
        field("events", &R::events, "Measured stages, in the order they began."),
        field("tool_calls", &R::tool_calls, "Tool calls, in the order they opened."),
        field("tool_call_seconds", &R::tool_call_seconds, "Length of the union of the closed calls."),
        field("resource_coverage", &R::resource_coverage, "What the host samples cover."),
        field("resource_samples", &R::resource_samples, "Host samples taken while an event ran."),
    };
  }
};

}  // namespace zuvo
