/*
 * Builds the acceleration report for renders with and without video, and turns reports and
 * backends into JSON or display text. The display names are spelled out in a switch here, apart
 * from the JSON words in the enum's table, so a new backend needs an entry in both.
 */
#include "video/acceleration/acceleration_report.h"

#include "base/text.h"
#include "video/acceleration/stderr_evidence.h"

namespace zuvo {

std::string_view acceleration_backend_display_name(AccelerationBackend backend) {
  switch (backend) {
    case AccelerationBackend::cpu: return "Cpu";
    case AccelerationBackend::videotoolbox: return "Videotoolbox";
    case AccelerationBackend::metal: return "Metal";
    case AccelerationBackend::gpu: return "Gpu";
    case AccelerationBackend::unverified: return "Unverified";
    case AccelerationBackend::not_required: return "NotRequired";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "Cpu";
}

AccelerationReport build_acceleration_report(std::vector<InputAcceleration> inputs, std::string_view render_stderr) {
  AccelerationReport report;
  report.inputs = std::move(inputs);
  // The evidence is sought in the render's standard error as a whole, so the flag does not say
  // which input it belongs to.
  report.hardware_decode_observed = has_videotoolbox_decode_evidence(utf8_lossy(render_stderr));
  report.video_filters = AccelerationBackend::cpu;
  report.audio_processing = AccelerationBackend::cpu;
  return report;
}

AccelerationReport audio_only_acceleration_report() {
  AccelerationReport report;
  report.video_filters = AccelerationBackend::not_required;
  report.audio_processing = AccelerationBackend::cpu;
  return report;
}

OrderedJson acceleration_report_json(const AccelerationReport& report) { return write_record(report); }

void acceleration_report_value(Json& object, const AccelerationReport& report) {
  object["acceleration"] = Json(write_record(report));
}

Json acceleration_backend_value(AccelerationBackend backend) { return std::string(enum_word(backend)); }

Result<AccelerationBackend> parse_acceleration_backend(const Json& json) {
  return Codec<AccelerationBackend>::read(json);
}

}  // namespace zuvo
