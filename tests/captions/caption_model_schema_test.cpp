/*
 * Pins the JSON schema generated for the caption layer, avoid region and bottom gradient types to
 * a hand-written golden document. The golden is parsed from text, completed with the default value
 * of the style member, and then compared with the generated definitions one name at a time.
 * Property descriptions are part of the comparison, so rewording one in the models means changing
 * the golden too. The style type and the enumerations it uses are tested for presence alone.
 */
#include <gtest/gtest.h>

#include "base/record.h"
#include "captions/avoid_region.h"
#include "captions/bottom_gradient.h"
#include "captions/caption_layer.h"

namespace zuvo {
namespace {

TEST(CaptionModelSchemaTest, DefinitionsMatchTheirGoldens) {
  // Three root types are passed in, yet the result also holds the types they refer to: CaptionCue
  // and CaptionStyle come in through CaptionLayer, and AvoidRegionKind and NormalizedRect through
  // AvoidRegion. The golden relies on this, since it looks them up by name at the same top level.
  const Json defs = schema_definitions<CaptionLayer, AvoidRegion, BottomGradient>();
  // The default of the style member is an empty style in written form, with its unset members
  // spelled out as null. Neither font_size nor fit_policy appears here, because the writer leaves
  // those two out when they are unset; adding them as null would break the match.
  const Json null_style = Json::parse(R"({
    "highlight_color": null, "font": null, "font_size_percent": null, "max_width_percent": null,
    "text_color": null, "outline_color": null, "background_color": null, "background_opacity": null,
    "uppercase": null, "position": null, "center": null, "outline_px": null, "shadow": null,
    "soft_shadow": null, "line_spacing": null, "placement": null})");
  // Guards the hand-typed literal against a lost or extra key before it is placed in the golden.
  ASSERT_EQ(null_style.size(), 16u);
  // A member that is nullable or has a default stays out of "required", which is why CaptionLayer
  // requires just its name. Nullable scalars list "null" as a second type, while a nullable
  // reference such as the cue position needs anyOf. An enumeration whose values carry descriptions
  // becomes oneOf with const entries, as in CaptionPlacement; one without them becomes a plain
  // enum list, as in AvoidRegionKind. List order in "required" and "enum" counts in the
  // comparison.
  Json golden = Json::parse(R"({
    "CaptionLayer": {
      "type": "object",
      "properties": {
        "transcript_path": {"type": ["string", "null"],
          "description": "Reuse a saved Zuvo transcript instead of running Whisper. Mutually exclusive with transcribe/cues."},
        "style_path": {"type": ["string", "null"],
          "description": "Saved caption style JSON. Explicit style properties override the saved values."},
        "name": {"type": "string",
          "description": "Stable layer name, persisted in the report. Layers composite in list order."},
        "cues": {"type": "array", "items": {"$ref": "#/$defs/CaptionCue"}, "default": []},
        "transcribe": {"type": "boolean", "default": false,
          "description": "Generate one cue per word by transcribing the final input video locally."},
        "words_per_cue": {"type": ["integer", "null"], "format": "uint", "minimum": 0,
          "description": "Local grouping for transcribed layers: 1 (default) to 12 words per cue.\nGroups also break at sentence punctuation or gaps longer than 0.8 seconds."},
        "style": {"$ref": "#/$defs/CaptionStyle"},
        "typing_seconds": {"type": ["number", "null"], "format": "double",
          "description": "Optional sequential character reveal duration per cue, with a visible cursor."}
      },
      "required": ["name"]
    },
    "CaptionCue": {
      "type": "object",
      "properties": {
        "active_word_index": {"type": ["integer", "null"], "format": "uint", "minimum": 0,
          "description": "Zero-based whitespace-delimited word to highlight; requires style.highlight_color."},
        "start_seconds": {"type": "number", "format": "double"},
        "end_seconds": {"type": "number", "format": "double"},
        "text": {"type": "string", "description": "Caption text resolved from the transcript and creative prompt."},
        "text_color": {"type": ["string", "null"], "description": "Optional per-cue #RRGGBB colour override."},
        "position": {"anyOf": [{"$ref": "#/$defs/CaptionPosition"}, {"type": "null"}],
          "description": "Optional per-cue placement override."}
      },
      "required": ["start_seconds", "end_seconds", "text"]
    },
    "TextCenter": {
      "type": "object",
      "properties": {"x": {"type": "number", "format": "double"}, "y": {"type": "number", "format": "double"}},
      "required": ["x", "y"]
    },
    "CaptionPlacement": {
      "oneOf": [
        {"type": "string", "const": "exact",
         "description": "Honour the requested position; if it collides, fail and name the nearest safe centre."},
        {"type": "string", "const": "avoid_regions",
         "description": "Move a colliding or off-frame card to the nearest safe position (same size and\ntext, vertical moves first) and report the move. Use when the prompt asks to keep\ntext clear of faces/UI rather than giving exact coordinates."}
      ]
    },
    "AvoidRegion": {
      "type": "object",
      "properties": {
        "start_seconds": {"type": "number", "format": "double",
          "description": "First source timestamp where this region must stay clear."},
        "end_seconds": {"type": "number", "format": "double",
          "description": "Last source timestamp where this region must stay clear."},
        "kind": {"$ref": "#/$defs/AvoidRegionKind"},
        "rect": {"$ref": "#/$defs/NormalizedRect"}
      },
      "required": ["start_seconds", "end_seconds", "kind", "rect"]
    },
    "AvoidRegionKind": {"type": "string", "enum": ["face", "subject", "logo", "platform_interface"]},
    "NormalizedRect": {
      "type": "object",
      "properties": {
        "x": {"type": "number", "format": "double", "description": "Left edge from 0.0 to 1.0."},
        "y": {"type": "number", "format": "double", "description": "Top edge from 0.0 to 1.0."},
        "width": {"type": "number", "format": "double", "description": "Width from 0.0 to 1.0."},
        "height": {"type": "number", "format": "double", "description": "Height from 0.0 to 1.0."}
      },
      "required": ["x", "y", "width", "height"]
    },
    "BottomGradient": {
      "type": "object",
      "properties": {
        "height_fraction": {"type": "number", "format": "double",
          "description": "Fraction of frame height, from 0.05 to 0.4."},
        "opacity": {"type": "number", "format": "double",
          "description": "Maximum black opacity at the bottom, from 0 to 0.3."},
        "curve_exponent": {"type": ["number", "null"], "format": "double",
          "description": "Fade exponent, 0.25..4. Lower values darken earlier; unset retains 2."}
      },
      "required": ["height_fraction", "opacity"]
    }
  })");
  // Added after parsing, so the sixteen nulls need not be repeated inside the large literal.
  // Without this step the CaptionLayer comparison would fail on the missing default beside the
  // style reference.
  golden["CaptionLayer"]["properties"]["style"]["default"] = null_style;
  // The loop runs over the golden's names, so a generated definition that the golden does not list
  // raises no failure here.
  for (const auto& [name, definition] : golden.items()) {
    // Stops the test before defs[name] is read: defs is const, so a missing key cannot be inserted
    // on access.
    ASSERT_TRUE(defs.contains(name)) << name;
    // Prints the generated definition on a mismatch, which can be compared with the golden text or
    // copied into it after an intended model change.
    EXPECT_EQ(defs[name], definition) << name << ": " << defs[name].dump();
  }
  // The style and the enumerations it refers to come along once each.
  for (const char* name : {"CaptionStyle", "CaptionPosition", "CaptionFont", "CaptionFontSize", "SoftShadowStyle"}) {
    // Checks the name and not the content, so a change inside one of these five definitions passes
    // this test.
    EXPECT_TRUE(defs.contains(name)) << name;
  }
}

}  // namespace
}  // namespace zuvo
