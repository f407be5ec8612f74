// Where the work of a render ran: the backends named in reports, one entry per decoded
// input and the "acceleration" block of render results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.h"
#include "base/record.h"

namespace zuvo {

enum class AccelerationBackend : std::uint8_t { cpu, videotoolbox, metal, gpu, unverified, not_required };

template <>
struct EnumInfo<AccelerationBackend> {
  using B = AccelerationBackend;
  static constexpr std::string_view name = "AccelerationBackend";
  static constexpr std::array values = {
      EnumValue<B>{B::cpu, "cpu"},     EnumValue<B>{B::videotoolbox, "videotoolbox"},
      EnumValue<B>{B::metal, "metal"}, EnumValue<B>{B::gpu, "gpu"},
      EnumValue<B>{B::unverified, "unverified"}, EnumValue<B>{B::not_required, "not_required"}};
};

// The name in diagnostic lines: "Cpu", "Videotoolbox", "Metal", "Gpu", "Unverified", "NotRequired".
std::string_view acceleration_backend_display_name(AccelerationBackend backend);

// One decoded input of a render.
struct InputAcceleration {
  // The label the render passed: the input path as the tool received it.
  std::string input_path;
  AccelerationBackend backend = AccelerationBackend::cpu;
  // Why the input is decoded on the CPU in "auto" mode.
  std::optional<std::string> fallback_reason;

  static constexpr std::string_view record_name = "InputAcceleration";
  static constexpr auto fields() {
    return std::tuple{field("input_path", &InputAcceleration::input_path, ""),
                      field("backend", &InputAcceleration::backend, ""),
                      field("fallback_reason", &InputAcceleration::fallback_reason, "")};
  }
};

// The "acceleration" block of a render's result.
struct AccelerationReport {
  std::vector<InputAcceleration> inputs;
  bool hardware_decode_observed = false;
  AccelerationBackend video_filters = AccelerationBackend::cpu;
  AccelerationBackend audio_processing = AccelerationBackend::cpu;

  static constexpr std::string_view record_name = "AccelerationReport";
  static constexpr auto fields() {
    return std::tuple{field("inputs", &AccelerationReport::inputs, ""),
                      field("hardware_decode_observed", &AccelerationReport::hardware_decode_observed, ""),
                      field("video_filters", &AccelerationReport::video_filters, ""),
                      field("audio_processing", &AccelerationReport::audio_processing, "")};
  }
};

// After a successful render: the inputs as decoded, `hardware_decode_observed` from the
// render's own standard error, CPU filters and audio.
AccelerationReport build_acceleration_report(std::vector<InputAcceleration> inputs, std::string_view render_stderr);

// The report of a render that decodes no video (the audio-only context).
AccelerationReport audio_only_acceleration_report();

// Field by field, in declaration order, for results written as records.
OrderedJson acceleration_report_json(const AccelerationReport& report);
// Puts the report under "acceleration" into a generic object (keys in byte order).
void acceleration_report_value(Json& object, const AccelerationReport& report);

Json acceleration_backend_value(AccelerationBackend backend);
// The JSON name back; anything else is the reader's unknown-variant error listing the six names.
Result<AccelerationBackend> parse_acceleration_backend(const Json& json);

}  // namespace zuvo
