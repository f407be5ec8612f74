// The caption report, the replayable request and the tool's two result forms, built from
// hand-made reports and requests.
#include "video/caption_render/caption_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "base/record.h"
#include "video/caption_render/caption_request_value.h"
#include "video/caption_render/caption_tool_result.h"

namespace zuvo {
namespace {

// A layer that still carries its transcript path next to finished cues. The tests below use it to
// see which of these fields a report keeps and which a replayable request drops.
CaptionLayer words_layer() {
  CaptionLayer layer;
  layer.transcript_path = "t.json";
  layer.name = "words";
  layer.cues = {CaptionCue{std::nullopt, 1.0, 2.5, "Hi there", std::nullopt, std::nullopt}};
  layer.words_per_cue = Usize(2);
  layer.style.uppercase = true;
  // The 48 pixels refer to a picture 1920 high, so the size is kept together with its reference
  // height and not as a plain pixel count.
  layer.style.font_size = CaptionFontSize{FontSizeUnit::chatcut, 48, U32(1920)};
  return layer;
}

// Three cards: a moved and shrunk one with a `font_size`, a legacy-sized one, and the
// gradient's card without typography.
std::vector<CaptionCueReport> three_cue_reports() {
  // The sizes are floats, and the report has to print them with the shortest digits that read back
  // as the same float: 33.333332 and not the longer digits of the widened double.
  CaptionCueReport sized;
  sized.typography = CaptionTypography{CaptionFontSize{FontSizeUnit::chatcut, 48, U32(1920)}, 33.333332f, 50.1f,
                                       44.7f, 31.9f, true};
  sized.start_seconds = 1.0;
  sized.end_seconds = 2.5;
  sized.text = "HI THERE";
  sized.text_color = "#FFFFFF";
  sized.position = CaptionPosition::bottom_center;
  sized.bounds = NormalizedRect{0.25, 0.5, 0.5, 0.125};
  // Moved up from 0.9 to 0.625 of the height. This is the one card with an adjustment, so it is
  // the one the summary has to list.
  sized.placement_adjusted = PlacementAdjustment{{0.5, 0.9}, {0.5, 0.625}, "avoid_regions"};
  CaptionCueReport legacy;
  // The two empty members are the font size and the target capital height. The report leaves out
  // both keys here and doesn't write them as null.
  legacy.typography = CaptionTypography{std::nullopt, std::nullopt, 12.6f, 12.6f, 9.1f, false};
  legacy.start_seconds = 0;
  legacy.end_seconds = 1;
  legacy.text = "Title";
  legacy.text_color = "#00FF00";
  legacy.position = CaptionPosition::top_center;
  legacy.bounds = NormalizedRect{0.375, 0.0625, 0.25, 0.1};
  // Typography, start, text and position are left at their defaults. The golden text shows them as
  // null, 0.0, an empty string and "bottom_center".
  CaptionCueReport gradient;
  gradient.end_seconds = 3;
  gradient.text_color = "#000000";
  gradient.bounds = NormalizedRect{0, 0.75, 1, 0.25};
  // The order matters to callers: `speed_two_report` picks the legacy card by index 1, and the
  // golden text lists the cards in this order.
  return {gradient, legacy, sized};
}

// Leaves the playback speed, the source layers and the source effects untouched. At speed 1 the
// report has none of these keys, whereas the unset canvas is written as null.
CaptionRenderReport speed_one_report() {
  CaptionRenderReport report;
  report.acceleration = build_acceleration_report({InputAcceleration{"in.mp4", AccelerationBackend::cpu, "no VT"}}, "");
  // Held in a field of its own, yet the written report places it inside "acceleration". The tool
  // result moves it out again.
  report.encoder = EncoderChoice{"libx264", false, "hardware encoder unavailable"};
  report.input_path = "in.mp4";
  report.output_path = ".marlet/artifacts/out.mp4";
  report.report_path = ".marlet/artifacts/out-caption-report.json";
  report.creative_prompt = "bold words";
  report.input_duration_seconds = 3;
  report.output_duration_seconds = 3.008;
  report.avoid_region_count = 1;
  report.face_safe = true;
  report.width = 320;
  report.height = 180;
  report.cues = three_cue_reports();
  report.layers = {words_layer()};
  report.bottom_gradient = BottomGradient{0.25, 0.2, std::nullopt};
  return report;
}

// Starts from the speed 1 report and changes what another speed affects, so the two golden texts
// differ for that reason alone.
CaptionRenderReport speed_two_report() {
  CaptionRenderReport report = speed_one_report();
  report.playback_speed = 2;
  // Has to come before the layer edits below, because this copy is what preserves the source times
  // and the transcript path.
  report.source_layers = report.layers;
  report.source_audio_effects = {AudioEffect{"fx.wav", 1, 2, -6}};
  // The window is halved, 1 to 2 becoming 0.5 to 1. The gain doesn't depend on time and stays at
  // -6.
  report.audio_effects = {AudioEffect{"fx.wav", 0.5, 1, -6}};
  report.cues = {three_cue_reports()[1]};
  // The legacy card ran from 0 to 1 second, so at speed 2 it ends at 0.5.
  report.cues[0].end_seconds = 0.5;
  report.layers[0].transcript_path.reset();
  // Output time again: 1.0 / 2 = 0.5 and 2.5 / 2 = 1.25.
  report.layers[0].cues[0].start_seconds = 0.5;
  report.layers[0].cues[0].end_seconds = 1.25;
  // The gradient goes and a canvas comes, so between them the two reports cover both fields as an
  // object and as null.
  report.bottom_gradient.reset();
  report.canvas = CaptionCanvas{320, 180, 30};
  report.output_duration_seconds = 1.5;
  return report;
}

// Compared as text, so the key order, the two-space indent and the number forms are all part of
// the contract: a floating-point 3 is "3.0", an integer 320 has no point, and no newline follows
// the last brace. "cue_count" is set nowhere in the fixture and comes from the number of cards.
// Empty style fields are written as null, while an absent "placement_adjusted" is left out.
constexpr std::string_view kSpeedOneReport = R"({
  "audio_effects": [],
  "acceleration": {
    "inputs": [
      {
        "input_path": "in.mp4",
        "backend": "cpu",
        "fallback_reason": "no VT"
      }
    ],
    "hardware_decode_observed": false,
    "video_filters": "cpu",
    "audio_processing": "cpu",
    "encoder": {
      "codec": "libx264",
      "hardware_accelerated": false,
      "fallback_reason": "hardware encoder unavailable"
    }
  },
  "input_path": "in.mp4",
  "output_path": ".marlet/artifacts/out.mp4",
  "report_path": ".marlet/artifacts/out-caption-report.json",
  "creative_prompt": "bold words",
  "input_duration_seconds": 3.0,
  "output_duration_seconds": 3.008,
  "cue_count": 3,
  "avoid_region_count": 1,
  "face_safe": true,
  "width": 320,
  "height": 180,
  "cues": [
    {
      "typography": null,
      "start_seconds": 0.0,
      "end_seconds": 3.0,
      "text": "",
      "text_color": "#000000",
      "position": "bottom_center",
      "bounds": {
        "x": 0.0,
        "y": 0.75,
        "width": 1.0,
        "height": 0.25
      }
    },
    {
      "typography": {
        "requested_font_px": 12.6,
        "rendered_font_px": 12.6,
        "capital_height_px": 9.1,
        "auto_shrunk": false
      },
      "start_seconds": 0.0,
      "end_seconds": 1.0,
      "text": "Title",
      "text_color": "#00FF00",
      "position": "top_center",
      "bounds": {
        "x": 0.375,
        "y": 0.0625,
        "width": 0.25,
        "height": 0.1
      }
    },
    {
      "typography": {
        "font_size": {
          "unit": "chatcut",
          "pixels": 48.0,
          "reference_height": 1920
        },
        "target_capital_height_px": 33.333332,
        "requested_font_px": 50.1,
        "rendered_font_px": 44.7,
        "capital_height_px": 31.9,
        "auto_shrunk": true
      },
      "start_seconds": 1.0,
      "end_seconds": 2.5,
      "text": "HI THERE",
      "text_color": "#FFFFFF",
      "position": "bottom_center",
      "bounds": {
        "x": 0.25,
        "y": 0.5,
        "width": 0.5,
        "height": 0.125
      },
      "placement_adjusted": {
        "requested_center": [
          0.5,
          0.9
        ],
        "placed_center": [
          0.5,
          0.625
        ],
        "reason": "avoid_regions"
      }
    }
  ],
  "layers": [
    {
      "transcript_path": "t.json",
      "style_path": null,
      "name": "words",
      "cues": [
        {
          "active_word_index": null,
          "start_seconds": 1.0,
          "end_seconds": 2.5,
          "text": "Hi there",
          "text_color": null,
          "position": null
        }
      ],
      "transcribe": false,
      "words_per_cue": 2,
      "style": {
        "highlight_color": null,
        "font": null,
        "font_size_percent": null,
        "font_size": {
          "unit": "chatcut",
          "pixels": 48.0,
          "reference_height": 1920
        },
        "max_width_percent": null,
        "text_color": null,
        "outline_color": null,
        "background_color": null,
        "background_opacity": null,
        "uppercase": true,
        "position": null,
        "center": null,
        "outline_px": null,
        "shadow": null,
        "soft_shadow": null,
        "line_spacing": null,
        "placement": null
      },
      "typing_seconds": null
    }
  ],
  "bottom_gradient": {
    "height_fraction": 0.25,
    "opacity": 0.2,
    "curve_exponent": null
  },
  "canvas": null
})";

TEST(CaptionReportTest, SpeedOneGolden) {
  // Comparing parsed JSON here would hide a change in key order or number form.
  EXPECT_EQ(write_creative_render_report(speed_one_report()), kSpeedOneReport);
}

TEST(CaptionReportTest, SpeedTwoKeepsTheSourceTimesFirst) {
  const std::string text = write_creative_render_report(speed_two_report());
  // Shared by the source layers and the output layers, since speed changes nothing from "style"
  // onward in this fixture. The piece starts with a newline and also closes the layer and its
  // array, so it has to be joined directly after "words_per_cue".
  const std::string style_lines = R"(
      "style": {
        "highlight_color": null,
        "font": null,
        "font_size_percent": null,
        "font_size": {
          "unit": "chatcut",
          "pixels": 48.0,
          "reference_height": 1920
        },
        "max_width_percent": null,
        "text_color": null,
        "outline_color": null,
        "background_color": null,
        "background_opacity": null,
        "uppercase": true,
        "position": null,
        "center": null,
        "outline_px": null,
        "shadow": null,
        "soft_shadow": null,
        "line_spacing": null,
        "placement": null
      },
      "typing_seconds": null
    }
  ],)";
  // The speed and the source-time fields lead the report, ahead of "audio_effects", which opens it
  // at speed 1. Here the layer still has its transcript path and the window 1.0 to 2.5.
  const std::string head = R"({
  "playback_speed": 2.0,
  "source_layers": [
    {
      "transcript_path": "t.json",
      "style_path": null,
      "name": "words",
      "cues": [
        {
          "active_word_index": null,
          "start_seconds": 1.0,
          "end_seconds": 2.5,
          "text": "Hi there",
          "text_color": null,
          "position": null
        }
      ],
      "transcribe": false,
      "words_per_cue": 2,)" + style_lines + R"(
  "source_audio_effects": [
    {
      "input_path": "fx.wav",
      "start_seconds": 1.0,
      "end_seconds": 2.0,
      "gain_db": -6.0
    }
  ],
  "audio_effects": [
    {
      "input_path": "fx.wav",
      "start_seconds": 0.5,
      "end_seconds": 1.0,
      "gain_db": -6.0
    }
  ],
  "acceleration": {)";
  // The output-time half: the same layer without its transcript path, now from 0.5 to 1.25. The
  // text between the head and the tail, from inside "acceleration" to the output duration, isn't
  // compared by this test.
  const std::string tail = R"(
  "cue_count": 1,
  "avoid_region_count": 1,
  "face_safe": true,
  "width": 320,
  "height": 180,
  "cues": [
    {
      "typography": {
        "requested_font_px": 12.6,
        "rendered_font_px": 12.6,
        "capital_height_px": 9.1,
        "auto_shrunk": false
      },
      "start_seconds": 0.0,
      "end_seconds": 0.5,
      "text": "Title",
      "text_color": "#00FF00",
      "position": "top_center",
      "bounds": {
        "x": 0.375,
        "y": 0.0625,
        "width": 0.25,
        "height": 0.1
      }
    }
  ],
  "layers": [
    {
      "transcript_path": null,
      "style_path": null,
      "name": "words",
      "cues": [
        {
          "active_word_index": null,
          "start_seconds": 0.5,
          "end_seconds": 1.25,
          "text": "Hi there",
          "text_color": null,
          "position": null
        }
      ],
      "transcribe": false,
      "words_per_cue": 2,)" + style_lines + R"(
  "bottom_gradient": null,
  "canvas": {
    "width": 320,
    "height": 180,
    "fps": 30
  }
})";
  EXPECT_TRUE(text.starts_with(head)) << text;
  EXPECT_TRUE(text.ends_with(tail)) << text;
}

// JSON has no spelling for NaN or infinity, so writing them as they are would make the report
// unreadable. The three values cover a double, a float and an element of an array.
TEST(CaptionReportTest, NumbersThatAreNotFiniteAreNull) {
  CaptionRenderReport report = speed_two_report();
  report.playback_speed = std::numeric_limits<double>::quiet_NaN();
  report.cues[0].typography->rendered_font_px = std::numeric_limits<float>::infinity();
  report.cues[0].placement_adjusted = PlacementAdjustment{{std::nan(""), 0.5}, {0.5, 0.5}, "frame"};
  // Parsing the text again shows that it is still valid JSON, which a search for "null" in the
  // text would not.
  const Json written = Json::parse(write_creative_render_report(report));
  EXPECT_TRUE(written["playback_speed"].is_null());
  EXPECT_TRUE(written["cues"][0]["typography"]["rendered_font_px"].is_null());
  // The NaN alone turns into null. The array keeps its two places, so the 0.5 is still read as the
  // vertical part.
  EXPECT_EQ(written["cues"][0]["placement_adjusted"]["requested_center"], Json::parse("[null, 0.5]"));
}

// Combines what a replay must not repeat, a transcript path, a style file, `transcribe` and a word
// count, with cues and a style that are already resolved. The tests below check that the first
// group goes and the second stays.
RenderCaptionsArgs resolved_request() {
  RenderCaptionsArgs request;
  request.input_path = "in.mp4";
  // The blanks around the prompt are deliberate: the replayable value has to keep the prompt as it
  // was given.
  request.creative_prompt = "  bold words \n";
  CaptionLayer transcribed = words_layer();
  transcribed.style_path = "styles/bold.json";
  transcribed.transcribe = true;
  transcribed.typing_seconds = 0.5;
  request.layers = {transcribed};
  request.avoid_regions = {AvoidRegion{0, 2, AvoidRegionKind::face, NormalizedRect{0.1, 0.2, 0.3, 0.4}}};
  request.output_name = "out.mov";
  return request;
}

TEST(CaptionRequestTest, ReplayableValueGolden) {
  const std::string retry = caption_retry_name("mov");
  // `regex_match` tests the whole name, so nothing may stand before "caption-retry-" or after the
  // extension. The six characters between vary, which is why the golden test below passes in a
  // fixed name instead.
  EXPECT_TRUE(std::regex_match(retry, std::regex("caption-retry-[A-Za-z0-9]{6}\\.mov"))) << retry;
  const Json value = replayable_caption_request(resolved_request(), "caption-retry-Ab3dE9.mov");
  // In this compact form the keys are sorted, unlike in the report. The layer has no
  // "transcript_path", "style_path" or "words_per_cue", and "transcribe" is false, so a replay
  // uses the cues as they stand. Defaults such as the speed 1.0 and the quality "draft" are
  // spelled out, and "out.mov" has given way to the retry name.
  EXPECT_EQ(to_compact_json(value),
            R"({"audio_effects":[],"avoid_regions":[{"end_seconds":2.0,"kind":"face","rect":{"height":0.4,)"
            R"("width":0.3,"x":0.1,"y":0.2},"start_seconds":0.0}],"bottom_gradient":null,"canvas":null,)"
            R"("creative_prompt":"  bold words \n","cues":[],"input_path":"in.mp4","layers":[{"cues":[)"
            R"({"active_word_index":null,"end_seconds":2.5,"position":null,"start_seconds":1.0,"text":"Hi there",)"
            R"("text_color":null}],"name":"words","style":{"background_color":null,"background_opacity":null,)"
            R"("center":null,"font":null,"font_size":{"pixels":48.0,"reference_height":1920,"unit":"chatcut"},)"
            R"("font_size_percent":null,"highlight_color":null,"line_spacing":null,"max_width_percent":null,)"
            R"("outline_color":null,"outline_px":null,"placement":null,"position":null,"shadow":null,)"
            R"("soft_shadow":null,"text_color":null,"uppercase":true},"transcribe":false,"typing_seconds":0.5}],)"
            R"("output_name":"caption-retry-Ab3dE9.mov","playback_speed":1.0,"quality":"draft",)"
            R"("response_detail":"summary","style":{"background_color":null,"background_opacity":null,)"
            R"("center":null,"font":null,"font_size_percent":null,"highlight_color":null,"line_spacing":null,)"
            R"("max_width_percent":null,"outline_color":null,"outline_px":null,"placement":null,"position":null,)"
            R"("shadow":null,"soft_shadow":null,"text_color":null,"uppercase":null}})");
}

// Gives the optional settings values other than their defaults, so a field lost on the way out or
// back can't be hidden by a default that happens to match.
TEST(CaptionRequestTest, ReadsBackAsTheResolvedRequest) {
  RenderCaptionsArgs request = resolved_request();
  request.playback_speed = 1.5;
  request.canvas = CaptionCanvas{640, 360, 25};
  request.bottom_gradient = BottomGradient{0.2, 0.3, 1.5};
  request.quality = RenderQuality::standard;
  request.response_detail = CaptionResponseDetail::full;
  request.audio_effects = {AudioEffect{"fx.wav", 0.25, 1, -3}};
  const auto read = read_record<RenderCaptionsArgs>(replayable_caption_request(request, "caption-retry-x.mov"));
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  RenderCaptionsArgs expected = request;
  // These five assignments are the whole difference a replay is allowed: the new name, no
  // transcription, and none of the layer fields whose work is already done.
  expected.output_name = "caption-retry-x.mov";
  expected.layers[0].transcribe = false;
  expected.layers[0].transcript_path.reset();
  expected.layers[0].style_path.reset();
  expected.layers[0].words_per_cue.reset();
  // Comparing the written records covers their nested fields in one step and prints both values
  // when they differ.
  EXPECT_EQ(write_record(*read), write_record(expected));

  // An absent quality is written as the draft it means.
  request.quality.reset();
  EXPECT_EQ(creative_request_to_value(request)["quality"], "draft");
}

TEST(CaptionToolResultTest, FullForm) {
  const Json full = caption_tool_result_value(speed_one_report(), CaptionResponseDetail::full);
  // Uses the report's golden text as the base, so the full form is held to the report except for
  // the encoder's place.
  Json expected = Json::parse(std::string(kSpeedOneReport));
  // The copy has to be taken before the erase on the next line. Afterwards nothing would be left
  // to move.
  expected["encoder"] = expected["acceleration"]["encoder"];
  expected["acceleration"].erase("encoder");
  EXPECT_EQ(full, expected);
  // At speed 1 the key is missing altogether, not null or 1.0, so a reader has to take its absence
  // as speed 1.
  EXPECT_FALSE(full.contains("playback_speed"));
  // This key marks the summary form, so its absence tells a reader that the result is complete.
  EXPECT_FALSE(full.contains("response_detail"));

  const Json fast = caption_tool_result_value(speed_two_report(), CaptionResponseDetail::full);
  EXPECT_EQ(fast["playback_speed"], 2.0);
  // Source time, 1.0 second, although the output layer of the same report starts at 0.5.
  EXPECT_EQ(fast["source_layers"][0]["cues"][0]["start_seconds"], 1.0);
  EXPECT_EQ(fast["source_audio_effects"].size(), 1u);
}

TEST(CaptionToolResultTest, SummaryForm) {
  const Json summary = caption_tool_result_value(speed_one_report(), CaptionResponseDetail::summary);
  std::vector<std::string> keys;
  for (const auto& [key, value] : summary.items()) keys.push_back(key);
  // Iterating gives the keys in sorted order, so the list is sorted too. A key added to the
  // summary has to be entered here at its alphabetical place.
  EXPECT_EQ(keys, (std::vector<std::string>{"acceleration", "audio_effects", "auto_shrunk_cue_count",
                                            "avoid_region_count", "bottom_gradient", "canvas", "cue_count",
                                            "details_in_report", "encoder", "face_safe", "height",
                                            "input_duration_seconds", "input_path", "output_duration_seconds",
                                            "output_path", "placement_adjusted_cues", "report_path",
                                            "response_detail", "width"}));
  EXPECT_EQ(summary["response_detail"], "summary");
  // The list is fixed: it names the source layers and the source effects even though a speed 1
  // report has neither.
  EXPECT_EQ(summary["details_in_report"],
            Json::parse(R"(["creative_prompt","cues","layers","source_layers","source_audio_effects"])"));
  // One entry for the one moved card, with its window and both centers. The reason "avoid_regions"
  // is left to the full report.
  EXPECT_EQ(summary["placement_adjusted_cues"],
            Json::parse(R"([{"end_seconds":2.5,"placed_center":[0.5,0.625],"requested_center":[0.5,0.9],)"
                        R"("start_seconds":1.0}])"));
  // Counts the moved card alone. The legacy card has the flag false, and the gradient's card has
  // no typography to read a flag from.
  EXPECT_EQ(summary["auto_shrunk_cue_count"], 1);
  EXPECT_EQ(summary["encoder"], Json::parse(R"({"codec":"libx264","fallback_reason":"hardware encoder unavailable",)"
                                            R"("hardware_accelerated":false})"));
  // As in the full form, the encoder is moved to the top level and not duplicated.
  EXPECT_FALSE(summary["acceleration"].contains("encoder"));

  // One card, none moved or shrunk, at speed 2: still the five names, no cues or layers.
  const Json fast = caption_tool_result_value(speed_two_report(), CaptionResponseDetail::summary);
  EXPECT_EQ(fast["playback_speed"], 2.0);
  // An empty array and not a missing key, so a reader can loop over it without a check first.
  EXPECT_EQ(fast["placement_adjusted_cues"], Json::array());
  EXPECT_EQ(fast["auto_shrunk_cue_count"], 0);
  EXPECT_EQ(fast["details_in_report"].size(), 5u);
  for (const char* gone : {"cues", "layers", "creative_prompt", "source_layers", "source_audio_effects"}) {
    EXPECT_FALSE(fast.contains(gone)) << gone;
  }
}

}  // namespace
}  // namespace zuvo
