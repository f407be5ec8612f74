/*
 * Builds the review child's JSON lines and writes them to standard output. The line builders only
 * return text without a line break; write_standard_output_line adds the break and does the
 * writing, and emit_preparation_stage joins the two steps for milestones.
 */
#include "video/review_ui/review_startup_lines.h"

#include <unistd.h>

#include <mutex>

#include "base/json.h"
#include "platform/files.h"

namespace zuvo {

std::string_view preparation_stage_display_name(PreparationStage stage) {
  switch (stage) {
    case PreparationStage::checking_sources:
      return "CheckingSources";
    case PreparationStage::sample_waveform:
      return "SampleWaveform";
    case PreparationStage::overview_waveform:
      return "OverviewWaveform";
    case PreparationStage::starting_server:
      return "StartingServer";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so a compiler can
  // warn when a new stage lacks a name.
  return "";
}

std::string preparation_stage_line(PreparationStage stage) {
  OrderedJson line = OrderedJson::object();
  line["preparation"] = std::string(enum_word(stage));
  return to_compact_json(line);
}

std::string review_ready_line(const ReviewReady& ready) { return to_compact_json(write_record(ready)); }

std::string saved_review_line(std::string_view saved_review_path) {
  OrderedJson line = OrderedJson::object();
  line["saved_review"] = std::string(saved_review_path);
  line["status"] = std::string(kNeedsBoundaryValidation);
  return to_compact_json(line);
}

std::string review_failure_line(std::string_view reason) {
  OrderedJson line = OrderedJson::object();
  line["error"] = std::string(reason);
  return to_compact_json(line);
}

Status write_standard_output_line(std::string_view line) {
  // The serving loop, the continuation and the preparation may all write; a line must
  // reach the parent whole.
  static std::mutex output_lock;
  // Text and break are joined before the lock is taken, so they go out in one call and the lock
  // covers only the write.
  std::string whole(line);
  whole.push_back('\n');
  std::lock_guard lock(output_lock);
  return platform::write_all(STDOUT_FILENO, whole);
}

Status emit_preparation_stage(PreparationStage stage) {
  return write_standard_output_line(preparation_stage_line(stage));
}

}  // namespace zuvo
