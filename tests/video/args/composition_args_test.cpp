// The argument records of the B-roll, transition and frame tools: what their readers
// take and refuse, and the input schemas generated from them.
#include <gtest/gtest.h>

#include "video/args/broll_args.h"
#include "video/args/extract_frames_args.h"
#include "video/args/transition_args.h"
#include "video/args/transition_frames.h"
#include "video/engine/tool_registry.h"

namespace zuvo {
namespace {

// Feeds small JSON argument objects through read_record and compares either the filled fields or
// the exact one-line error text. read_failure folds both outcomes into one string, with "<ok>"
// standing for a successful read, so a case that must pass and a case that must fail are asserted
// the same way. The transition tests start from one complete object and alter keys per case, and
// the last test compares parts of the schemas that input_schema_of publishes for the same records.
template <class R>
std::string read_failure(const Json& json) {
  const auto read = read_record<R>(json);
  return read.ok() ? "<ok>" : read.error().single_line();
}

// Gives the first range as an array and the second as an object, with an unknown key inside that
// object (`note`) and another at the top level (`extra`). A plain successful read of this value
// therefore already covers both range forms and both levels of unknown keys. It is built anew on
// each call, so callers can change their copy freely.
Json transition_args() {
  return Json::parse(R"({"first_input_path":"a.mp4","first_range":[0,1],"second_input_path":"a.mp4",
                         "second_range":{"start_seconds":1,"end_seconds":2,"note":"x"},"transition":"dissolve",
                         "output_name":"t.mp4","extra":[1]})");
}

TEST(BrollArgsTest, PlacementsReadAsObjectsOrTriples) {
  // The array form is positional: [1,3,0] becomes start 1, end 3 and B-roll start 0. The second
  // placement is an object with its keys out of order and an unknown `other`, neither of which may
  // matter.
  const auto read = read_record<RenderBrollArgs>(Json::parse(
      R"({"a_roll_path":"a.mp4","b_roll_path":"b.mp4","output_name":"o.mp4","quality":null,
          "placements":[[1,3,0],{"b_roll_start_seconds":0.5,"end_seconds":6,"start_seconds":4.5,"other":1}]})"));
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  // Has to stop the test on a mismatch, because the lines below index both placements.
  ASSERT_EQ(read->placements.size(), 2u);
  EXPECT_EQ(read->placements[0].start_seconds, 1.0);
  EXPECT_EQ(read->placements[0].end_seconds, 3.0);
  EXPECT_EQ(read->placements[0].b_roll_start_seconds, 0.0);
  EXPECT_EQ(read->placements[1].start_seconds, 4.5);
  EXPECT_EQ(read->placements[1].b_roll_start_seconds, 0.5);
  // One field is left out and the other is an explicit null; both must end as an empty optional.
  EXPECT_FALSE(read->transition_frames.has_value());
  EXPECT_FALSE(read->quality.has_value());

  // An empty list is the operation's to refuse.
  EXPECT_EQ(read_failure<RenderBrollArgs>(
                Json::parse(R"({"a_roll_path":"a","b_roll_path":"b","output_name":"o.mp4","placements":[]})")),
            "<ok>");
}

TEST(BrollArgsTest, ReaderRefusals) {
  // The base object lacks just `placements`, so once that is filled in, a refusal can only come
  // from the placement value under test.
  const auto with_placements = [](const char* placements) {
    Json args = Json::parse(R"({"a_roll_path":"a","b_roll_path":"b","output_name":"o.mp4"})");
    args["placements"] = Json::parse(placements);
    return read_failure<RenderBrollArgs>(args);
  };
  // Too short and too long are worded differently: [1,3] is measured against the 3 expected
  // elements, while a fourth value is reported as one too many.
  EXPECT_EQ(with_placements("[[1,3]]"), "invalid length 2, expected struct BrollPlacement with 3 elements");
  EXPECT_EQ(with_placements("[[1,3,0,4]]"), "invalid length 4, expected fewer elements in array");
  // Both time bounds are missing here, yet one is named. The next case supplies start_seconds and
  // then gets end_seconds, which fixes the order of the reports.
  EXPECT_EQ(with_placements(R"([{"b_roll_start_seconds":0}])"), "missing field `start_seconds`");
  EXPECT_EQ(with_placements(R"([{"start_seconds":0,"b_roll_start_seconds":0}])"), "missing field `end_seconds`");
  // A required list does not treat null as empty, unlike the optional `quality`, where null means
  // not given.
  EXPECT_EQ(with_placements("null"), "invalid type: null, expected a sequence");
  EXPECT_EQ(read_failure<RenderBrollArgs>(Json::parse(R"({"a_roll_path":"a","b_roll_path":"b","placements":[]})")),
            "missing field `output_name`");
  // 256 is one more than a u8 can hold, so the type refuses it while reading, with a different
  // message from the 2 to 30 check.
  EXPECT_EQ(read_failure<RenderBrollArgs>(Json::parse(
                R"({"a_roll_path":"a","b_roll_path":"b","output_name":"o","placements":[],"transition_frames":256})")),
            "invalid value: integer `256`, expected u8");
}

TEST(TransitionArgsTest, ReadsBothRangeFormsAndSkipsUnknownKeys) {
  const auto read = read_record<RenderTransitionArgs>(transition_args());
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  EXPECT_EQ(read->first_range.end_seconds, 1.0);
  EXPECT_EQ(read->second_range.start_seconds, 1.0);
  EXPECT_EQ(read->transition, TransitionKind::dissolve);
  EXPECT_FALSE(read->duration_frames.has_value());
}

TEST(TransitionArgsTest, ReaderRefusals) {
  // Each call erases keys from a fresh fixture, so cases cannot affect one another.
  const auto without = [](std::initializer_list<const char*> keys) {
    Json args = transition_args();
    for (const char* key : keys) args.erase(key);
    return read_failure<RenderTransitionArgs>(args);
  };
  EXPECT_EQ(without({"transition"}), "missing field `transition`");
  // With two fields gone the earlier one is reported, whichever other field is also missing.
  EXPECT_EQ(without({"first_range", "transition"}), "missing field `first_range`");
  const auto with = [](const char* key, const char* value) {
    Json args = transition_args();
    args[key] = Json::parse(value);
    return read_failure<RenderTransitionArgs>(args);
  };
  EXPECT_EQ(with("transition", R"("crossfade")"),
            "unknown variant `crossfade`, expected one of `hard_cut`, `audio_crossfade`, `dissolve`, "
            "`dip_to_black`, `wipe_left`, `slide_left`");
  // 300 does not fit in a u8, so this fails in the reader before the frame range could be
  // considered.
  EXPECT_EQ(with("duration_frames", "300"), "invalid value: integer `300`, expected u8");
  // 31 and 1 pass the reader; the operation refuses them.
  EXPECT_EQ(with("duration_frames", "31"), "<ok>");
  // A variant may also be written as an object whose single key is the name and whose value is
  // null.
  EXPECT_EQ(with("transition", R"({"slide_left":null})"), "<ok>");
}

TEST(TransitionFramesTest, DefaultAndRange) {
  // `expected` holds either the frame count as text or the error, so one comparison serves both
  // outcomes. The values sit on the edges: 2 and 30 are accepted, 1 and 31 are refused, and no
  // request gives 8.
  const struct {
    std::optional<U8> requested;
    std::string expected;
  } cases[] = {{std::nullopt, "8"}, {U8(2), "2"}, {U8(30), "30"},
               {U8(1), "duration_frames must be between 2 and 30"},
               {U8(31), "duration_frames must be between 2 and 30"}};
  for (const auto& c : cases) {
    const auto frames = effective_transition_frames(c.requested, "duration_frames");
    EXPECT_EQ(frames.ok() ? std::to_string(*frames) : frames.error().single_line(), c.expected);
  }
  // The field name passed in is the one that appears in the message, which lets records with
  // differently named fields share the check.
  EXPECT_EQ(effective_transition_frames(U8(40), "transition_frames").error().single_line(),
            "transition_frames must be between 2 and 30");
}

TEST(ExtractFramesArgsTest, ContactSheetDefaultsFalseAndRefusesNull) {
  const auto read = read_record<ExtractFramesArgs>(
      Json::parse(R"({"input_path":"a.mp4","timestamps_seconds":[0,1.5],"output_prefix":"p"})"));
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->contact_sheet);
  EXPECT_EQ(read->timestamps_seconds, (std::vector<double>{0.0, 1.5}));
  // Leaving contact_sheet out gives false, but it is a plain boolean with a default and not an
  // optional, so an explicit null is a type error.
  EXPECT_EQ(read_failure<ExtractFramesArgs>(Json::parse(
                R"({"input_path":"a","timestamps_seconds":[0],"output_prefix":"p","contact_sheet":null})")),
            "invalid type: null, expected a boolean");
  EXPECT_EQ(read_failure<ExtractFramesArgs>(Json::parse(R"({"input_path":"a","timestamps_seconds":[0]})")),
            "missing field `output_prefix`");
  // Numeric text is not converted: "1" is refused, whereas the integer 0 above is read as a
  // double.
  EXPECT_EQ(read_failure<ExtractFramesArgs>(Json::parse(R"({"input_path":"a","timestamps_seconds":["1"],"output_prefix":"p"})")),
            "invalid type: string \"1\", expected f64");
}

TEST(CompositionArgsTest, InputSchemas) {
  const Json broll = *input_schema_of<RenderBrollArgs>();
  EXPECT_EQ(broll["required"], Json::array({"a_roll_path", "b_roll_path", "placements", "output_name"}));
  EXPECT_EQ(broll["properties"]["placements"]["items"], Json({{"$ref", "#/$defs/BrollPlacement"}}));
  EXPECT_EQ(broll["$defs"]["BrollPlacement"]["required"],
            Json::array({"start_seconds", "end_seconds", "b_roll_start_seconds"}));
  // The schema mirrors the reader: transition_frames is optional without a published default, and
  // no minimum length is set on placements because an empty list reads successfully.
  EXPECT_FALSE(broll["properties"]["transition_frames"].contains("default"));
  EXPECT_FALSE(broll["properties"]["placements"].contains("minItems"));

  const Json transition = *input_schema_of<RenderTransitionArgs>();
  EXPECT_EQ(transition["required"], Json::array({"first_input_path", "first_range", "second_input_path",
                                                 "second_range", "transition", "output_name"}));
  const Json& kinds = transition["$defs"]["TransitionKind"]["oneOf"];
  // Guards the indexing below, which reaches kinds[5], the last of the six variants.
  ASSERT_EQ(kinds.size(), 6u);
  EXPECT_EQ(kinds[0], Json({{"const", "hard_cut"}, {"description", "Immediate video and audio cut."}, {"type", "string"}}));
  EXPECT_EQ(kinds[5]["const"], "slide_left");
  // The limits and default in this text are the 2, 30 and 8 that effective_transition_frames
  // applies; a change to one needs a change to the other.
  EXPECT_EQ(transition["properties"]["duration_frames"]["description"],
            "Transition duration in frames at the first video's frame rate. Range: 2 to 30. Defaults to 8.");

  const Json frames = *input_schema_of<ExtractFramesArgs>();
  EXPECT_EQ(frames["required"], Json::array({"input_path", "timestamps_seconds", "output_prefix"}));
  // Published as false, matching what the reader fills in when the key is absent, which is why
  // contact_sheet is not among the required names.
  EXPECT_EQ(frames["properties"]["contact_sheet"]["default"], false);
  EXPECT_EQ(frames["properties"]["contact_sheet"]["description"],
            "Also write one labelled contact sheet. Review that single image; open the\n"
            "full-size frames only for fine text/legibility checks.");
  EXPECT_EQ(frames["properties"]["timestamps_seconds"]["items"]["type"], "number");
}

}  // namespace
}  // namespace zuvo
