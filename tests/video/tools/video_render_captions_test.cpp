// The caption render tool as the MCP server lists it; its answers are in the interop test.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/served_tools.h"
#include "video/args/render_captions_args.h"
#include "video/engine/tool_registry.h"

namespace zuvo {
namespace {

using RenderCaptionsToolTest = testing::ServedToolsTest;

// Compares the served listing of the caption render tool with the description constant and the
// schema generated from its argument type, then pins the parts of that schema a client relies on.
// Nothing is rendered here.
TEST_F(RenderCaptionsToolTest, ListedWithItsHintsAndTheArgumentSchema) {
  const Json tool = listed("video_render_captions");
  EXPECT_EQ(tool["annotations"], writing_hints());
  EXPECT_EQ(tool["description"], std::string(kRenderCaptionsDescription));
  const Json& schema = tool["inputSchema"];
  EXPECT_EQ(schema, *input_schema_of<RenderCaptionsArgs>());
  EXPECT_EQ(schema["required"], (Json{"input_path", "creative_prompt", "avoid_regions", "output_name"}));
  std::vector<std::string> defaulted;
  // Collects the properties that carry a default. None of them may also be in the required list
  // above, and together they show which fields a caller can leave out.
  for (const auto& [name, property] : schema["properties"].items()) {
    if (property.contains("default")) defaulted.push_back(name);
  }
  EXPECT_EQ(defaulted, (std::vector<std::string>{"audio_effects", "cues", "layers", "playback_speed",
                                                 "response_detail", "style"}));
  const Json& style_default = schema["properties"]["style"]["default"];
  // The style default spells out 16 fields, each null, so an omitted style reads as "nothing
  // chosen" for every field.
  EXPECT_EQ(style_default.size(), 16u);
  for (const auto& [name, value] : style_default.items()) EXPECT_TRUE(value.is_null()) << name;
  // These types are reached by reference, so a missing definition would leave a $ref in the schema
  // pointing nowhere.
  for (const char* definition :
       {"AudioEffect", "AvoidRegion", "AvoidRegionKind", "BottomGradient", "CaptionCanvas", "CaptionCue",
        "CaptionFont", "CaptionFontSize", "CaptionLayer", "CaptionPlacement", "CaptionPosition",
        "CaptionResponseDetail", "CaptionStyle", "FontFitPolicy", "FontSizeUnit", "NormalizedRect", "RenderQuality",
        "SoftShadowStyle", "TextCenter", "TextShadow"}) {
    EXPECT_TRUE(schema["$defs"].contains(definition)) << definition;
  }
}

}  // namespace
}  // namespace zuvo
