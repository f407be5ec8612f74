// Captions and B-roll decided at every output picture. A screen recorder writes a frame only
// when the screen changes, while the rate it states stays an ordinary one: a card or a window
// that falls inside a still shows for its whole time and is gone after it. A source whose
// frames already sit on the output's grid gives the pictures it gave before its pictures were
// paced. Real FFmpeg on small generated media, through the tools as an assistant calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "support/ffmpeg_standin.h"
#include "support/gray_frames.h"
#include "support/marker_media.h"
#include "support/media_fixtures.h"
#include "support/served_tools.h"
#include "support/stub_program.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/media/frame_rate.h"
#include "video/media/media_probe.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// --- A screen recording with two long stills -------------------------------------------------
// 160x90, every frame one grey: moving at 30 fps to 1.5 s, one picture from 1.533 s to 6.0 s,
// moving to 6.3 s, one picture from 6.333 s on, and the recorder's last frame a frame before
// the end at 12 s. The picture at the top left is the grey; a card or a window changes the rest.
constexpr int kStillsWidth = 160;
constexpr int kStillsHeight = 90;
constexpr double kStillsSeconds = 12;
constexpr double kOutputFrameSeconds = 1.0 / 30;
constexpr char kStillsTimes[] =
    "if(lt(N\\,46)\\,N/30\\,if(eq(N\\,46)\\,46/30\\,if(lt(N\\,57)\\,(180+N-47)/30\\,if(eq(N\\,57)\\,190/30\\,359/30))))";
constexpr char kStillsLevels[] =
    "if(lt(N\\,46)\\,40+10*mod(N\\,2)\\,if(eq(N\\,46)\\,100\\,if(lt(N\\,57)\\,150+10*mod(N\\,2)\\,200)))";
// The B-roll is white; no picture of the recording comes near it.
constexpr int kBrollLevel = 235;
constexpr int kShownBrollAbove = 220;
// A card's letters and box differ from the grey by far more than the encoding does.
constexpr int kInkDifference = 48;
constexpr std::size_t kInkPixels = 12;

std::vector<std::string> stills_recording_args(const std::vector<std::string>& encoding) {
  std::vector<std::string> args = {
      "-f", "lavfi", "-i",
      "color=c=black:s=" + std::to_string(kStillsWidth) + "x" + std::to_string(kStillsHeight) +
          ":r=30,trim=end_frame=59,format=gray,geq=lum='" + kStillsLevels + "',settb=1/15360,setpts='" +
          kStillsTimes + "/TB'",
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=12"};
  args.insert(args.end(), encoding.begin(), encoding.end());
  return args;
}

// The same recording as three recorders write it: MP4 on a fine clock, MOV on QuickTime's 1/600,
// and a browser's WebM, each stating 30 frames a second.
fs::path stills_recording(const std::string& container) {
  if (container == "mp4") {
    return testing::cached_fixture(
        {"stills_recording.mp4",
         stills_recording_args({"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-fps_mode", "vfr",
                                "-enc_time_base:v", "1:15360", "-c:a", "aac"})});
  }
  if (container == "mov") {
    return testing::cached_fixture(
        {"stills_recording.mov",
         stills_recording_args({"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-fps_mode", "vfr",
                                "-enc_time_base:v", "1:600", "-video_track_timescale", "600", "-c:a", "aac"})});
  }
  return testing::cached_fixture(
      {"stills_recording.webm", stills_recording_args({"-c:v", "libvpx", "-deadline", "realtime", "-pix_fmt", "yuv420p",
                                                       "-fps_mode", "vfr", "-r", "30", "-c:a", "libopus"})});
}

fs::path white_broll() {
  return testing::cached_fixture(
      {"white_broll_160x90.mp4",
       {"-f", "lavfi", "-i", "color=c=white:s=160x90:r=30:d=10", "-f", "lavfi", "-i",
        "sine=frequency=660:sample_rate=48000:duration=10", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
        "yuv420p", "-c:a", "aac", "-shortest"}});
}

// Where something is laid over the picture, on the output's clock.
struct Window {
  double start = 0;
  double end = 0;
};

// Inside the first still, across its end at 6 s, and inside the second.
const std::vector<Window> kCues = {{2.2, 2.9}, {3.5, 4.5}, {5.6, 6.2}, {7.0, 8.0}, {10.0, 11.0}};
// B-roll windows: inside the first still, across its end, inside the second.
const std::vector<Window> kBrollWindows = {{2.0, 3.2}, {5.5, 6.4}, {7.0, 8.5}};
// Eight transition frames at 30 fps.
constexpr double kFadeSeconds = 8.0 / 30;

// On the source's clock, whatever the speed.
Json cue_list() {
  Json cues = Json::array();
  for (const auto& cue : kCues) cues.push_back({{"start_seconds", cue.start}, {"end_seconds", cue.end}, {"text", "Hi"}});
  return cues;
}

Json window_list() {
  Json placements = Json::array();
  double b_roll_start = 0;
  for (const auto& window : kBrollWindows) {
    placements.push_back(
        {{"start_seconds", window.start}, {"end_seconds", window.end}, {"b_roll_start_seconds", b_roll_start}});
    b_roll_start += 2;
  }
  return placements;
}

// Pixels of `frame` far from the grey at its top left.
std::size_t ink_pixels(const testing::GrayFrames& pictures, const testing::GrayFrame& frame) {
  const int base = pictures.pixel(frame, 2, 2);
  std::size_t ink = 0;
  for (const auto pixel : frame.pixels) ink += std::abs(static_cast<int>(pixel) - base) > kInkDifference;
  return ink;
}

bool shows_broll(const testing::GrayFrames& pictures, const testing::GrayFrame& frame) {
  return pictures.pixel(frame, kStillsWidth / 2, kStillsHeight / 2) > kShownBrollAbove;
}

// Every output picture that starts inside a window, a frame (and `inset`) from its edges, shows
// the overlay; every one a frame or more away from every window does not.
std::vector<std::string> overlay_faults(const testing::GrayFrames& pictures, const std::vector<Window>& windows,
                                        double inset, const std::function<bool(const testing::GrayFrame&)>& shows) {
  std::vector<std::string> faults;
  const double frame = kOutputFrameSeconds;
  for (const auto& picture : pictures.frames) {
    const double t = picture.start_seconds;
    const bool inside = std::ranges::any_of(
        windows, [&](const Window& w) { return t >= w.start + inset + frame && t < w.end - inset - frame; });
    const bool away = std::ranges::all_of(
        windows, [&](const Window& w) { return t < w.start - frame || t >= w.end + frame; });
    if (inside && !shows(picture)) faults.push_back("not shown at " + shortest_decimal(t));
    if (away && shows(picture)) faults.push_back("shown at " + shortest_decimal(t));
  }
  return faults;
}

std::vector<Window> at_speed(std::vector<Window> windows, double speed) {
  for (auto& w : windows) w = {w.start / speed, w.end / speed};
  return windows;
}

struct OverlayCase {
  std::string name;
  std::string container;
  std::string tool;
  double speed = 1;
};

void PrintTo(const OverlayCase& c, std::ostream* out) { *out << c.name; }

class OverlaysOverStillsTest : public testing::ServedToolsTest, public ::testing::WithParamInterface<OverlayCase> {
 protected:
  std::string add_recording() {
    const std::string name = "recording." + GetParam().container;
    testing::copy_fixture_file(stills_recording(GetParam().container), workspace_.root(), name);
    return name;
  }
};

TEST_P(OverlaysOverStillsTest, EachOverlayShowsForItsTimeAndGoesAfterIt) {
  const OverlayCase& c = GetParam();
  const std::string input = add_recording();
  // The recording states an ordinary rate, not a clock's: its stills are the recorder's doing.
  const auto probed = engine_.run(probe_media(engine_.context(), input));
  ASSERT_TRUE(probed.ok()) << probed.error().single_line();
  EXPECT_TRUE(parse_frame_rate(probed->frame_rate).ok()) << probed->frame_rate.value_or("(none)");
  EXPECT_FALSE(states_recording_of_stills(*probed));

  Json result;
  std::vector<Window> windows;
  std::function<bool(const testing::GrayFrame&)> shows;
  testing::GrayFrames pictures;
  if (c.tool == "video_render_captions") {
    result = rendered(c.tool, {{"input_path", input},
                               {"creative_prompt", "one word at a time"},
                               {"cues", cue_list()},
                               {"avoid_regions", Json::array()},
                               {"playback_speed", c.speed},
                               {"output_name", "captioned.mp4"}});
    windows = at_speed(kCues, c.speed);
    shows = [&](const testing::GrayFrame& frame) { return ink_pixels(pictures, frame) >= kInkPixels; };
  } else {
    testing::copy_fixture_file(white_broll(), workspace_.root(), "white.mp4");
    result = rendered(c.tool, {{"a_roll_path", input},
                               {"b_roll_path", "white.mp4"},
                               {"placements", window_list()},
                               {"output_name", "overlaid.mp4"}});
    windows = kBrollWindows;
    shows = [&](const testing::GrayFrame& frame) { return shows_broll(pictures, frame); };
  }
  ASSERT_FALSE(result.is_null());
  pictures = testing::read_gray_frames(workspace_.path(result["output_path"].get<std::string>()));
  ASSERT_FALSE(pictures.frames.empty());
  // A window is fully on screen between its fades.
  const double inset = c.tool == "video_render_broll" ? kFadeSeconds : 0;
  EXPECT_EQ(overlay_faults(pictures, windows, inset, shows), std::vector<std::string>{});
  // The last still stays on screen to the end.
  EXPECT_GE(pictures.frames.back().start_seconds, kStillsSeconds / c.speed - 2 * kOutputFrameSeconds);
  EXPECT_NEAR(result["output_duration_seconds"].get<double>(), probed->duration_seconds / c.speed, kOutputFrameSeconds);
}

const OverlayCase kOverlayCases[] = {
    {"mp4_captions", "mp4", "video_render_captions"},
    {"mp4_captions_at_one_and_a_half", "mp4", "video_render_captions", 1.5},
    {"mp4_broll", "mp4", "video_render_broll"},
    {"mov_captions", "mov", "video_render_captions"},
    {"mov_broll", "mov", "video_render_broll"},
    {"webm_captions", "webm", "video_render_captions"},
    {"webm_captions_at_one_and_a_half", "webm", "video_render_captions", 1.5},
    {"webm_broll", "webm", "video_render_broll"},
};
INSTANTIATE_TEST_SUITE_P(Recordings, OverlaysOverStillsTest, ::testing::ValuesIn(kOverlayCases),
                         [](const auto& info) { return info.param.name; });

// --- Sources on the output's grid -------------------------------------------------------------
// What a render's command gained: the pacing of a caption render's main picture, held to the
// output's end as its looped first card held it; the pacing of a B-roll render's A-roll; the
// trim after a transition clip's pacing. Found by the start of the graph's text (a `case`
// pattern), taken out by a `sed` script.
struct CommandChange {
  std::string found_by;
  std::string taken_out_by;
  // The first card was an input that looped ("-loop 1").
  bool first_card_looped = false;
};
const CommandChange kCaptionPacing = {
    "'[0:v]setpts=PTS-STARTPTS,tpad=stop=-1:stop_mode=clone,fps='*",
    "s/^\\(\\[0:v\\]setpts=PTS-STARTPTS\\),tpad=stop=-1:stop_mode=clone,fps=[^,]*,settb=[^,]*,/\\1,/", true};
// An A-roll whose last picture is held keeps its hold; only the rate goes.
const CommandChange kARollPacing = {
    "'[0:v]setpts=PTS-STARTPTS,fps='*|'[0:v]setpts=PTS-STARTPTS,tpad=stop=-1:stop_mode=clone,fps='*",
    "s/^\\(\\[0:v\\]setpts=PTS-STARTPTS\\(,tpad=stop=-1:stop_mode=clone\\)\\{0,1\\}\\),fps=[^,]*,/\\1,/"};
const CommandChange kClipEndTrim = {"'[0:v]trim='*", "s/\\(,fps=[^,]*\\),trim=end=[0-9.]*,/\\1,/g"};

// An `ffmpeg` that runs every command as asked and, for a render whose command has `change`,
// runs it once more without it into `reference`: the command as it was before.
fs::path write_reference_ffmpeg(const fs::path& folder, const fs::path& real_ffmpeg, const fs::path& reference,
                                const CommandChange& change) {
  const std::string ffmpeg = testing::shell_quoted(real_ffmpeg.string());
  return testing::write_stub_program(
      folder / "ffmpeg",
      "changed=\n"
      "for a in \"$@\"; do case \"$a\" in " + change.found_by + ") changed=1;; esac; done\n" +
          ffmpeg +
          " \"$@\" || exit $?\n"
          "[ -n \"$changed\" ] || exit 0\n"
          "loop=" + (change.first_card_looped ? "1" : "") + "\n"
          "n=$#; i=0\n"
          "for a in \"$@\"; do\n"
          "  i=$((i+1))\n"
          "  if [ $i -eq $n ]; then a=" +
          testing::shell_quoted(reference.string()) +
          "\n"
          "  else a=$(printf '%s' \"$a\" | sed " + testing::shell_quoted(change.taken_out_by) + "); fi\n"
          // The first card's input options start with its decoder's threads.
          "  if [ -n \"$loop\" ] && [ \"$a\" = -threads:v ]; then set -- \"$@\" -loop 1; loop=; fi\n"
          "  set -- \"$@\" \"$a\"\n"
          "done\n"
          "shift $n\n"
          "exec " +
          ffmpeg + " \"$@\"");
}

struct GridCase {
  std::string name;
  std::function<fs::path()> source;
  // A tool, or a transition kind of two ranges of the source.
  std::string tool;
  // Frames on the grid give the same pictures at the same times; uneven ones each a picture
  // within one frame of the one before.
  bool on_grid = true;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

fs::path grid_source(const std::string& file_name, const std::vector<std::string>& encoding, const std::string& rate) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=" + rate + ":duration=2",
                                   "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2"};
  args.insert(args.end(), encoding.begin(), encoding.end());
  args.push_back("-shortest");
  return testing::cached_fixture({file_name, args});
}

const std::vector<std::string> kH264Aac = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"};

fs::path grid_mp4() { return grid_source("grid_25.mp4", kH264Aac, "25"); }
fs::path grid_mp4_30() { return grid_source("grid_30.mp4", kH264Aac, "30"); }
fs::path grid_mov() { return grid_source("grid_ntsc.mov", kH264Aac, "30000/1001"); }
fs::path grid_mkv() { return grid_source("grid_25.mkv", kH264Aac, "25"); }
const std::vector<std::string> kVp8Opus = {"-c:v", "libvpx", "-deadline", "realtime", "-pix_fmt", "yuv420p", "-c:a", "libopus"};
// WebM's millisecond clock holds 25 fps exactly; 30 fps only to the nearest millisecond.
fs::path grid_webm() { return grid_source("grid_25.webm", kVp8Opus, "25"); }
fs::path webm_30() { return grid_source("grid_30.webm", kVp8Opus, "30"); }
fs::path phone_recording() { return testing::marker_media_fixture(testing::MarkerShape::variable_rate); }

class GraphChangesOnTheGridTest : public testing::ServedToolsTest, public ::testing::WithParamInterface<GridCase> {
 protected:
  void SetUp() override {
    const fs::path real = engine_.context().tools.ffmpeg;
    const std::string& tool = GetParam().tool;
    const CommandChange& change = tool == "video_render_captions" ? kCaptionPacing
                                  : tool == "video_render_broll"  ? kARollPacing
                                                                  : kClipEndTrim;
    const fs::path stub = write_reference_ffmpeg(scratch_.path("bin"), real, reference(), change);
    server_ = EngineServer(std::make_shared<const EngineContext>(testing::with_ffmpeg(
        engine_.context(), stub, AccelerationMode::software, AccelerationMode::software, kHardwareProbeTimeout)));
  }
  fs::path reference() { return scratch_.path("reference.mp4"); }

  testing::TempWorkspace scratch_;
};

TEST_P(GraphChangesOnTheGridTest, GiveThePicturesTheGraphGaveBefore) {
  const GridCase& c = GetParam();
  const fs::path source = c.source();
  const std::string input = "source" + source.extension().string();
  testing::copy_fixture_file(source, workspace_.root(), input);
  Json result;
  if (c.tool == "video_render_captions") {
    result = rendered(c.tool, {{"input_path", input},
                               {"creative_prompt", "a word"},
                               // Edges on a picture at 25 and 30 fps, which must stay on or off it.
                               {"cues", {{{"start_seconds", 0.4}, {"end_seconds", 1.1}, {"text", "Hi"}}}},
                               {"avoid_regions", Json::array()},
                               {"output_name", "captioned.mp4"}});
  } else if (c.tool != "video_render_broll") {
    result = rendered("video_render_transition", {{"first_input_path", input},
                                                  {"first_range", {{"start_seconds", 0.2}, {"end_seconds", 0.9}}},
                                                  {"second_input_path", input},
                                                  {"second_range", {{"start_seconds", 1.0}, {"end_seconds", 1.8}}},
                                                  {"transition", c.tool},
                                                  {"output_name", "joined.mp4"}});
  } else {
    testing::copy_fixture_file(grid_mp4(), workspace_.root(), "b-roll.mp4");
    result = rendered(c.tool, {{"a_roll_path", input},
                               {"b_roll_path", "b-roll.mp4"},
                               {"placements", {{{"start_seconds", 0.4}, {"end_seconds", 1.5}, {"b_roll_start_seconds", 0.3}}}},
                               {"output_name", "overlaid.mp4"}});
  }
  ASSERT_FALSE(result.is_null());
  ASSERT_TRUE(fs::exists(reference())) << "the render's graph has the change";
  const fs::path output = workspace_.path(result["output_path"].get<std::string>());
  if (c.on_grid) {
    // Timestamps and pictures alike.
    EXPECT_EQ(testing::picture_checksums(output), testing::picture_checksums(reference()));
    return;
  }
  // Encoding noise drifts apart once one picture differs, so each picture is matched by its
  // greys: none of the earlier graph's pictures a few frames around it is closer than the
  // nearest of the three within one frame.
  const auto paced = testing::read_gray_frames(output);
  const auto unpaced = testing::read_gray_frames(reference());
  const auto count = static_cast<std::ptrdiff_t>(unpaced.frames.size());
  ASSERT_NEAR(static_cast<double>(paced.frames.size()), static_cast<double>(count), 1);
  const auto closest = [&](std::ptrdiff_t i, std::ptrdiff_t reach) {
    double best = 1e9;
    for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(0, i - reach); k <= std::min(count - 1, i + reach); ++k) {
      best = std::min(best, testing::mean_difference(paced.frames[static_cast<std::size_t>(i)], unpaced.frames[static_cast<std::size_t>(k)]));
    }
    return best;
  };
  for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(paced.frames.size()); ++i) {
    EXPECT_LE(closest(i, 1), closest(i, 4) + 0.5) << "picture " << i << " is no picture of the unpaced render within one frame";
  }
}

const GridCase kGridCases[] = {
    {"mp4_captions", grid_mp4, "video_render_captions"},
    {"mp4_30_captions", grid_mp4_30, "video_render_captions"},
    {"mp4_broll", grid_mp4, "video_render_broll"},
    {"mov_ntsc_captions", grid_mov, "video_render_captions"},
    {"mov_ntsc_broll", grid_mov, "video_render_broll"},
    {"mkv_captions", grid_mkv, "video_render_captions"},
    {"mkv_broll", grid_mkv, "video_render_broll"},
    {"webm_captions", grid_webm, "video_render_captions"},
    {"webm_broll", grid_webm, "video_render_broll"},
    // A transition's clips on the grid, ends off it.
    {"mp4_hard_cut", grid_mp4, "hard_cut"},
    {"mkv_dissolve", grid_mkv, "dissolve"},
    {"mov_ntsc_wipe", grid_mov, "wipe_left"},
    {"webm_30_captions", webm_30, "video_render_captions", false},
    {"phone_captions", phone_recording, "video_render_captions", false},
    {"phone_broll", phone_recording, "video_render_broll", false},
};
INSTANTIATE_TEST_SUITE_P(Sources, GraphChangesOnTheGridTest, ::testing::ValuesIn(kGridCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zuvo
