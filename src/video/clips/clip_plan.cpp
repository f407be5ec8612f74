/*
 * Turns a plan into the object that is saved and handed back, adding where it was saved, and reads
 * such a file back as a plan.
 */
#include "video/clips/clip_plan.h"

#include "video/workspace/json_document.h"

namespace zuvo {

Json clip_plan_value(const ClipPlan& plan, std::string_view plan_path) {
  Json value = generic_value_of(plan);
  value["plan_path"] = std::string(plan_path);
  return value;
}

Result<ClipPlan> read_clip_plan(const std::filesystem::path& path) { return read_json_document_as<ClipPlan>(path); }

}  // namespace zuvo
