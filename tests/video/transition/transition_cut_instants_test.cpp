// A transition cuts each clip's picture and sound at the same instants, whatever the ranges'
// ends and the clips' rates, and no join waits for pictures that never come: through the
// built engine, so a render that never ends fails at the answer's deadline and takes its
// FFmpeg along when the session ends.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "support/engine_session.h"
#include "support/gray_frames.h"
#include "support/media_fixtures.h"
#include "support/numbered_pictures.h"
#include "support/temp_workspace.h"

namespace zuvo {
namespace {

// A numbered clip of three seconds: each picture shows its number from 0.
struct Numbered {
  std::string name;
  std::string rate;
  double frames_per_second;
};

const Numbered kFilm{"numbered-2398.mp4", "24000/1001", 24000.0 / 1001};
const Numbered kNtsc{"numbered-2997.mp4", "30000/1001", 30000.0 / 1001};
const Numbered k25{"numbered-25.mp4", "25", 25};
const Numbered k30{"numbered-30.mp4", "30", 30};
const Numbered k60{"numbered-60.mp4", "60", 60};
const Numbered kNtsc60{"numbered-5994.mp4", "60000/1001", 60000.0 / 1001};

struct Join {
  std::string name;
  Numbered first;
  ClipRange first_range;
  Numbered second;
  ClipRange second_range;
  std::string transition;
};

void PrintTo(const Join& join, std::ostream* out) { *out << join.name; }

// The number of the source picture on screen `seconds` into a clip that starts on the first
// frame its range keeps, or of the one due within half an output picture after it; or, where
// the clip holds its last picture at the range's end, the one on screen at the asked time.
std::set<int> numbers_at(const Numbered& source, double range_start, double seconds, double output_picture) {
  const double first_frame = std::ceil(range_start * source.frames_per_second - 1e-6);
  const auto on_screen = [&](double at) {
    return static_cast<int>(first_frame + std::floor(at * source.frames_per_second + 1e-6));
  };
  const auto at_asked_time =
      static_cast<int>(std::floor((range_start + seconds) * source.frames_per_second + 1e-6));
  return {on_screen(seconds), on_screen(seconds + output_picture / 2 - 1e-6), at_asked_time};
}

class TransitionCutInstantsTest : public ::testing::TestWithParam<Join> {};

TEST_P(TransitionCutInstantsTest, PictureAndSoundEndTogetherAtTheAskedLength) {
  const Join& join = GetParam();
  testing::TempWorkspace workspace;
  for (const Numbered& source : {join.first, join.second}) {
    const auto clip = testing::cached_fixture(testing::numbered_clip(source.name, source.rate));
    if (!std::filesystem::exists(workspace.root() / source.name)) {
      testing::copy_fixture_file(clip, workspace.root(), source.name);
    }
  }
  testing::EngineSession engine(ZUVO_KADREL_PATH, workspace.root());
  engine.initialize();
  const auto range = [](const ClipRange& r) { return Json{{"start_seconds", r.start_seconds}, {"end_seconds", r.end_seconds}}; };
  engine.send(testing::EngineSession::tool_call(1, "video_render_transition",
                                                {{"first_input_path", join.first.name},
                                                 {"first_range", range(join.first_range)},
                                                 {"second_input_path", join.second.name},
                                                 {"second_range", range(join.second_range)},
                                                 {"transition", join.transition},
                                                 {"output_name", "joined.mp4"}}));
  const std::string line = engine.receive(std::chrono::seconds(90));
  ASSERT_FALSE(line.empty()) << "no answer within 90 s";
  const Json answer = Json::parse(line);
  const std::string text = answer["result"]["content"][0]["text"];
  ASSERT_FALSE(answer["result"].value("isError", false)) << text;

  // The output's rate is the first clip's; the transition is 8 of its pictures.
  const double picture = 1 / join.first.frames_per_second;
  const bool blended = join.transition != "hard_cut" && join.transition != "audio_crossfade";
  const std::size_t overlap = blended ? 8 : 0;
  const double first_asked = join.first_range.end_seconds - join.first_range.start_seconds;
  const double second_asked = join.second_range.end_seconds - join.second_range.start_seconds;
  const double asked = first_asked + second_asked - static_cast<double>(overlap) * picture;
  const auto output = workspace.root() / ".marlet/artifacts/joined.mp4";
  const testing::StreamLengths lengths = testing::stated_stream_lengths(output);
  EXPECT_NEAR(lengths.picture, asked, picture + 0.001);
  EXPECT_NEAR(lengths.sound, lengths.picture, picture / 2 + 0.001);

  // Every picture outside the blend is its clip's picture at its time.
  const auto numbers = testing::picture_numbers(testing::read_gray_frames(output));
  const auto first_pictures = static_cast<std::size_t>(std::lround(first_asked / picture));
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(std::lround(lengths.picture / picture)));
  const struct {
    std::size_t index;
    const Numbered& source;
    double range_start;
    double seconds;
  } shown[] = {
      {0, join.first, join.first_range.start_seconds, 0},
      {first_pictures - overlap - 1, join.first, join.first_range.start_seconds,
       static_cast<double>(first_pictures - overlap - 1) * picture},
      {first_pictures, join.second, join.second_range.start_seconds, static_cast<double>(overlap) * picture},
      {numbers.size() - 1, join.second, join.second_range.start_seconds,
       static_cast<double>(numbers.size() - 1 - (first_pictures - overlap)) * picture},
  };
  for (const auto& at : shown) {
    // A second clip no longer than the blend has no picture after it.
    const bool blended_picture = at.index >= first_pictures - overlap && at.index < first_pictures;
    if (at.index >= numbers.size() || blended_picture) continue;
    ASSERT_TRUE(numbers[at.index].has_value()) << "picture " << at.index;
    const auto expected = numbers_at(at.source, at.range_start, at.seconds, picture);
    EXPECT_TRUE(expected.contains(*numbers[at.index]))
        << "picture " << at.index << " shows " << *numbers[at.index] << ", not " << *expected.begin();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Joins, TransitionCutInstantsTest,
    ::testing::Values(
        // Ranges ending part-way into a picture.
        Join{"film_dissolve", kFilm, {0.5, 1.734596}, kFilm, {0.45, 2.205029}, "dissolve"},
        Join{"ntsc_hard_cut", kNtsc, {0.5, 1.734596}, kNtsc, {0.45, 2.205029}, "hard_cut"},
        Join{"ntsc_audio_crossfade", kNtsc, {0.5, 1.734596}, kNtsc, {0.45, 2.205029}, "audio_crossfade"},
        Join{"at_25_dissolve", k25, {1, 2.2345}, k25, {0.6, 1.9}, "dissolve"},
        Join{"at_60_wipe", k60, {1, 2.2345}, k60, {0.6, 1.9}, "wipe_left"},
        Join{"ntsc_60_into_25", kNtsc60, {1, 2.2345}, k25, {0.6, 1.9}, "dissolve"},
        Join{"film_into_60", kFilm, {1, 2.5}, k60, {1, 1.434}, "slide_left"},
        // Second clips barely longer than the blend, at another rate.
        Join{"barely_25_into_30", k30, {1, 2.5}, k25, {0.05, 0.32}, "dissolve"},
        Join{"barely_25_into_60", k60, {1, 2.5}, k25, {0.05, 0.186}, "dissolve"},
        Join{"barely_25_into_60_wipe", k60, {1, 2.5}, k25, {1.05, 1.195}, "wipe_left"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zuvo
