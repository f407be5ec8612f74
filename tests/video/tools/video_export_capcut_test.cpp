// video_export_capcut as the MCP server lists and reads it.
#include <gtest/gtest.h>

#include "support/served_tools.h"

namespace zuvo {
namespace {

using ExportCapcutToolTest = testing::ServedToolsTest;

// The word for word description matters to clients, as it states what the package is not: a native
// project.
TEST_F(ExportCapcutToolTest, ListedAsAClosedRecord) {
  const Json tool = listed("video_export_capcut");
  EXPECT_EQ(tool["annotations"], writing_hints());
  EXPECT_EQ(tool["description"],
            "Export a CapCut import package from a saved layered caption render report: uncaptioned input video, "
            "editable SRT from a selected layer, styled reference video, style notes and import instructions. Copies "
            "files without rendering/retranscribing; creates a new folder beside the input by default and a "
            "canonical artifact folder. This is NOT a native CapCut project and does not control CapCut. Input must "
            "be the intended clean timeline; existing baked-in text cannot be removed.");
  // Here additionalProperties is false, so the schema announces what the next test confirms: an
  // unknown key is refused, not skipped. destination_directory may be null or left out and is
  // therefore not required.
  EXPECT_EQ(tool["inputSchema"], Json::parse(R"({
    "$schema": "https://json-schema.org/draft/2020-12/schema",
    "type": "object",
    "properties": {
      "caption_report_path": {"type": "string", "description":
          "Existing video_render_captions report; binds input, reference and resolved styles/timing."},
      "caption_layer_name": {"type": "string", "description":
          "Exact unique name of the non-typing caption layer to export as editable SRT."},
      "output_name": {"type": "string", "description":
          "New folder name: 1..80 ASCII letters, digits, hyphens or underscores."},
      "destination_directory": {"type": ["string", "null"], "description":
          "Workspace-relative existing directory. Defaults to the report input video's directory."}
    },
    "required": ["caption_report_path", "caption_layer_name", "output_name"],
    "additionalProperties": false
  })"));
}

// The same arguments are sent twice, first with an undefined key and then without it, so that each
// of the two stages gets to refuse once.
TEST_F(ExportCapcutToolTest, UnknownKeysAreRefusedAndRefusalsAreToolFailures) {
  const Json arguments = {{"caption_report_path", "report.json"},
                          {"caption_layer_name", "words"},
                          {"output_name", "pkg"},
                          {"style", {{"uppercase", true}}}};
  // The required keys are all present, which leaves "style" as the cause of the failure.
  const Json unread = call("video_export_capcut", arguments);
  EXPECT_EQ(unread["isError"], true);
  // The message names the four known fields in the order the schema lists them, so adding or
  // reordering a field changes this text too.
  EXPECT_EQ(unread["content"][0]["text"],
            "failed to deserialize parameters: unknown field `style`, expected one of `caption_report_path`, "
            "`caption_layer_name`, `output_name`, `destination_directory`");

  Json known = arguments;
  known.erase("style");
  // This stores a JSON null and does not remove the key. The call still gets past the reader, so
  // null is accepted as no directory given.
  known["destination_directory"] = nullptr;
  const Json refused = call("video_export_capcut", known);
  EXPECT_EQ(refused["isError"], true);
  // The report named in the arguments was not created, so the operation stops at its path. The
  // advice to retry marks this as its refusal and not the reader's.
  EXPECT_EQ(refused["content"][0]["text"],
            "path does not exist: report.json: No such file or directory (os error 2). Correct the input and retry.");
}

}  // namespace
}  // namespace zuvo
