/*
 * Answers with the editing guidance text built into the program, without reading the engine
 * context or the arguments. The registration is assembled by hand: a schema, a route that ignores
 * its input, and a pending operation that runs answer_guidance.
 */
#include "video/engine/embedded_texts.h"
#include "video/tools/guidance_tool.h"

namespace zuvo {
namespace {

constexpr std::string_view kGetEditingGuidanceDescription =
    "Read Zuvo's canonical prompt adaptation contract before a new editing brief, including imported Chatcut font "
    "sizing, speech cleanup evidence gates, audio versus visual transitions, and playback speed. Read once per new "
    "brief and preserve the user's original intent. This is editorial guidance, not a render or a claim that a "
    "requested effect is supported.";

Task<Json> answer_guidance() { co_return single_text_result(std::string(editing_guidance_text()), false); }

}  // namespace

ToolRegistration video_get_editing_guidance_tool() {
  // Built once, on the first call, and shared by later ones. It lists no properties and requires
  // none, so an empty object matches too.
  static const auto schema = std::make_shared<const Json>(Json{{"type", "object"}, {"properties", Json::object()}});
  // The arguments are never read: any object is accepted.
  ToolRoute route = [](SharedContext, std::optional<Json>) -> RouteOutcome { return PendingOperation(answer_guidance); };
  return {"video_get_editing_guidance", std::string(kGetEditingGuidanceDescription),
          schema, kReadOnlyHints, std::move(route)};
}

}  // namespace zuvo
