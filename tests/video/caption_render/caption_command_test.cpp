// The caption render's FFmpeg command: golden argument lists for the input, map and audio
// rules, the whole command as the engine builds it, the largest graph the limits allow,
// and real runs: 600 cards, and sequenced cards of different sizes in their windows.
#include "video/caption_render/caption_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "captions/png_writer.h"
#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/audio_mix/effects_mix_graph.h"
#include "video/caption_render/caption_card_sequence.h"
#include "video/caption_render/caption_overlay_graph.h"
#include "video/child_runs/timed_child.h"
#include "video/ffmpeg/ffmpeg_numbers.h"
#include "video/ffmpeg/filter_graph_args.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// The common starting point: a 3-second source with sound that is copied, and two cards. Each test
// changes its own copy, and the speed stays at its default of 1 unless a test sets it. The
// argument builders use these paths as text.
CaptionCommandPlan two_card_plan() {
  CaptionCommandPlan plan;
  plan.card_images = {"/s/c0.png", "/s/c1.png"};
  plan.card_sequence = "/s/card-sequence";
  plan.graph_args = {"-filter_complex", "G"};
  plan.output_rate = "30";
  plan.output_width = 1280;
  plan.output_height = 720;
  plan.source_has_audio = true;
  plan.copy_audio = true;
  plan.source_duration_seconds = 3;
  plan.output = "/a/out.mp4";
  return plan;
}

TEST(CaptionCommandTest, TheFirstCardAloneAndTheOthersAreOneSequence) {
  CaptionCommandPlan plan = two_card_plan();
  plan.card_images.push_back("/s/c2.png");
  plan.card_sequence = "/s/card-sequence";
  plan.effect_inputs = {"/w/fx.wav"};
  // Three cards take two inputs: the first alone, the others as one numbered sequence that starts
  // at 1. By default FFmpeg rebuilds its filter graph when the pictures of an input change size;
  // "-reinit_filter 0" turns that off for the sequence, whose cards may differ in size. Effects
  // come last, so their input numbers depend on how many card inputs stand before them.
  EXPECT_EQ(caption_image_and_effect_inputs(plan),
            (Args{"-threads:v", "1", "-framerate", "30", "-i", "/s/c0.png", "-reinit_filter", "0",
                  "-threads:v", "1", "-framerate", "30", "-f", "image2", "-pattern_type", "sequence",
                  "-start_number", "1", "-i", "/s/card-sequence/%d.png", "-i", "/w/fx.wav"}));
  // The rate travels as text, which keeps 30000/1001 an exact fraction. With one card the sequence
  // input disappears even though plan.card_sequence is still set.
  plan.output_rate = "30000/1001";
  plan.card_images = {"/s/c0.png"};
  plan.effect_inputs.clear();
  EXPECT_EQ(caption_image_and_effect_inputs(plan),
            (Args{"-threads:v", "1", "-framerate", "30000/1001", "-i", "/s/c0.png"}));
  plan.card_images.clear();
  EXPECT_EQ(caption_image_and_effect_inputs(plan), Args{});
}

TEST(CaptionCommandTest, MapsAndAudioArguments) {
  // Sets just the fields the cases vary. The source stays 3 seconds long, so the expected "-t" is
  // 3 divided by the speed: 1.5 at speed 2 and 4 at speed 0.75.
  const auto plan_with = [](double speed, bool audio, bool effects, bool copy, const char* codec) {
    CaptionCommandPlan plan = two_card_plan();
    plan.playback_speed = speed;
    plan.source_has_audio = audio;
    if (effects) plan.effect_inputs = {"/w/fx.wav"};
    plan.copy_audio = copy;
    plan.audio_codec = codec;
    return plan;
  };
  // The mapped labels follow the last branch each stream went through. Pictures come from [outv]
  // at speed 1 and from [speed_v] otherwise. Sound comes straight from 0:a:0 when it is copied,
  // from [mixed_audio] with effects at speed 1, and from [speed_a] after a speed change. A silent
  // source without effects gets neither an audio map nor audio codec arguments.
  const struct {
    const char* name;
    CaptionCommandPlan plan;
    Args maps;
    Args tail;
  } cases[] = {
      {"copied audio at speed 1", plan_with(1, true, false, true, "aac"),
       {"-filter_complex_threads", "1", "-filter_complex", "G", "-map", "[outv]", "-map", "0:a:0"},
       {"-c:a", "copy", "-movflags", "+faststart", "-t", "3.000000", "-y", "/a/out.mp4"}},
      {"effects at speed 1 re-encode to aac", plan_with(1, true, true, false, "aac"),
       {"-filter_complex_threads", "1", "-filter_complex", "G", "-map", "[outv]", "-map", "[mixed_audio]"},
       {"-c:a", "aac", "-b:a", "160k", "-movflags", "+faststart", "-t", "3.000000", "-y", "/a/out.mp4"}},
      {"speed 2 with effects and audio", plan_with(2, true, true, false, "alac"),
       {"-filter_complex_threads", "1", "-filter_complex", "G", "-map", "[speed_v]", "-map", "[speed_a]"},
       {"-c:a", "alac", "-b:a", "160k", "-movflags", "+faststart", "-t", "1.500000", "-y", "/a/out.mp4"}},
      {"a silent source at speed 1", plan_with(1, false, false, false, "aac"),
       {"-filter_complex_threads", "1", "-filter_complex", "G", "-map", "[outv]"},
       {"-movflags", "+faststart", "-t", "3.000000", "-y", "/a/out.mp4"}},
      {"a silent source at speed 0.75", plan_with(0.75, false, false, false, "aac"),
       {"-filter_complex_threads", "1", "-filter_complex", "G", "-map", "[speed_v]"},
       {"-movflags", "+faststart", "-t", "4.000000", "-y", "/a/out.mp4"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caption_graph_and_maps(c.plan), c.maps) << c.name;
    EXPECT_EQ(caption_audio_and_output(c.plan), c.tail) << c.name;
  }
}

TEST(CaptionCommandTest, WholeCommandInTheEnginesOrder) {
  testing::TempWorkspace workspace;
  testing::TestEngine engine(workspace.root());
  // Software is chosen for both accelerations so that the expected list holds "-hwaccel none" and
  // libx264 whatever hardware the machine has.
  const EngineContext context = testing::with_ffmpeg(engine.context(), engine.context().tools.ffmpeg,
                                                     AccelerationMode::software, AccelerationMode::software,
                                                     kHardwareProbeTimeout);
  CaptionCommandPlan plan = two_card_plan();
  // Without copying and without effects the sound is still mapped from 0:a:0 but encoded to aac, a
  // combination the table above does not have.
  plan.copy_audio = false;
  plan.quality = RenderQuality::standard;
  // The source is given twice: the first form comes back in source_decode.input_path, the second
  // is the path that follows "-i". The call yields work that engine.run has to carry out before
  // there is a result to look at.
  auto building = build_caption_command(context, "clips/in.mp4", "/w/clips/in.mp4", plan);
  const auto built = engine.run(std::move(building));
  ASSERT_TRUE(built.ok()) << built.error().single_line();
  EXPECT_EQ(built->command.program, context.tools.ffmpeg);
  // FFmpeg applies options to the next file named on its command line. That is why "-hwaccel"
  // stands before the source, why the thread and frame rate options are repeated for each card
  // input, and why the codec settings follow the last input.
  EXPECT_EQ(built->command.args,
            (Args{"-hide_banner", "-nostdin", "-noautorotate", "-loglevel", "+level+debug", "-nostats", "-hwaccel",
                  "none", "-i", "/w/clips/in.mp4", "-threads:v", "1", "-framerate", "30", "-i",
                  "/s/c0.png", "-reinit_filter", "0", "-threads:v", "1", "-framerate", "30", "-f", "image2",
                  "-pattern_type", "sequence", "-start_number", "1", "-i", "/s/card-sequence/%d.png",
                  "-filter_complex_threads", "1", "-filter_complex", "G", "-map", "[outv]", "-map", "0:a:0", "-c:v",
                  "libx264", "-preset", "medium", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "160k", "-movflags",
                  "+faststart", "-t", "3.000000", "-y", "/a/out.mp4"}));
  EXPECT_EQ(built->source_decode.input_path, "clips/in.mp4");
  EXPECT_EQ(built->source_decode.backend, AccelerationBackend::cpu);
  EXPECT_EQ(built->encoder.codec, "libx264");
  // Nothing is fed through standard input, in keeping with "-nostdin" in the arguments.
  EXPECT_FALSE(built->command.stdin_bytes.has_value());
}

// The largest plan the limits allow: 600 card states with times near 10,000 s, 16 effects.
struct LargestCaptionGraph {
  // The cards and effects are kept beside the graph so that the test can build the command's
  // inputs from the same lists.
  std::vector<CaptionCard> cards;
  std::vector<AudioEffect> effects;
  std::string graph;
};

LargestCaptionGraph largest_caption_graph(const fs::path& image_folder) {
  LargestCaptionGraph out;
  for (std::size_t i = 0; i < 600; ++i) {
    CaptionCard card;
    card.image_path = image_folder / ("layer-15/caption-" + std::to_string(i) + ".png");
    // The starts run down from 9999.123456 to 9993.133456 for the last card, since 599 * 0.01 is
    // 5.99. Each therefore takes four digits before the point and six after it, the longest form a
    // time below 10,000 s has.
    card.start_seconds = 9999.123456 - static_cast<double>(i) * 0.01;
    card.end_seconds = 9999.987654;
    card.overlay_x = 3839;
    card.overlay_y = 2159;
    out.cards.push_back(std::move(card));
  }
  for (std::size_t k = 0; k < 16; ++k) {
    out.effects.push_back({"sounds/effect-" + std::to_string(k) + ".wav", 9990.123456, 9999.654321, -12.5});
  }
  // The two texts can be joined directly because the audio and speed branches begin with their own
  // ";". Speed 0.25 stretches 10,000 s to 40,000 s, which is the length given for the pictures
  // after the speed change.
  out.graph = build_caption_overlay_graph(out.cards, -90, CaptionCanvas{3840, 2160, 60}, canvas_pacing(60, 10000)) +
              caption_audio_and_speed_branches(
                  {out.effects, out.cards.size(), 0.25, around_speed_change(canvas_pacing(60, 40000)).retimed, true});
  return out;
}

TEST(CaptionCommandTest, TheLargestGraphGoesThroughAScriptFile) {
  testing::TempWorkspace workspace;
  const LargestCaptionGraph largest = largest_caption_graph(workspace.root());
  std::cout << "largest caption graph: " << largest.graph.size() << " bytes\n";
  // Holds up the premise of the test: a graph within this limit could stay inline, and the script
  // file would not be exercised.
  ASSERT_GT(largest.graph.size(), kMaxInlineFilterGraphBytes);
  const auto graph_args = filter_graph_args_in(largest.graph, workspace.root());
  ASSERT_TRUE(graph_args.ok()) << graph_args.error().single_line();
  ASSERT_EQ(graph_args->args.size(), 2u);
  EXPECT_EQ(graph_args->args[0], "-filter_complex_script");
  EXPECT_EQ(fs::path(graph_args->args[1]).parent_path(), workspace.root()) << "in the render's own folder";
  EXPECT_EQ(testing::read_file(graph_args->args[1]), largest.graph);

  CaptionCommandPlan plan;
  for (const auto& card : largest.cards) plan.card_images.push_back(card.image_path);
  plan.card_sequence = workspace.root() / "card-sequence";
  // The sixteen effects share one path, as only the number and length of the arguments matter
  // here.
  for (std::size_t k = 0; k < largest.effects.size(); ++k) plan.effect_inputs.push_back(workspace.root() / "fx.wav");
  plan.graph_args = graph_args->args;
  plan.output_rate = "60";
  plan.playback_speed = 0.25;
  plan.source_has_audio = true;
  plan.source_duration_seconds = 10000;
  plan.output = workspace.root() / ".marlet/artifacts/out.mp4";
  // The list is put together from the three builders directly, which leaves out the source input
  // and the video encoder's settings. The 600 card paths do not appear in it either: only the
  // first card and the sequence's pattern do.
  Args args = caption_image_and_effect_inputs(plan);
  for (auto more : {caption_graph_and_maps(plan), caption_audio_and_output(plan)}) {
    args.insert(args.end(), more.begin(), more.end());
  }
  std::size_t longest = 0;
  for (const auto& arg : args) longest = std::max(longest, arg.size());
  // 131072 bytes is 128 KiB and includes the terminating zero, so an argument has to stay below
  // it. Passed inline, a graph over that size would stop the process from starting at all.
  EXPECT_LT(longest, 131072u) << "Linux's limit for one argument";
  // The output's length is 10,000 / 0.25 = 40,000 seconds.
  EXPECT_NE(std::find(args.begin(), args.end(), "40000.000000"), args.end());
}

// One real FFmpeg run of the command the engine builds for `cards` over a silent or sounding
// clip, with the cards' sequence linked in the scratch folder as the render links it.
struct CardRender {
  // The members are built in the order written, and each later one uses an earlier one: the engine
  // takes the workspace's root, the context comes from the engine, and scratch is a path in the
  // workspace. Reordering them would read a member that does not exist yet.
  testing::TempWorkspace workspace;
  testing::TestEngine engine{workspace.root()};
  EngineContext context = testing::with_ffmpeg(engine.context(), engine.context().tools.ffmpeg,
                                                AccelerationMode::software, AccelerationMode::software,
                                                kHardwareProbeTimeout);
  fs::path scratch = workspace.path("scratch");

  // Until here scratch is only a path. The card images and the graph's script are written into it,
  // so it has to exist first; the card-sequence folder below it is left to link_card_sequence.
  CardRender() { fs::create_directories(scratch); }

  fs::path card_image(const std::string& name, const RgbaImage& image) {
    const fs::path path = scratch / (name + ".png");
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one. A failed write is recorded and the path is still returned.
    EXPECT_TRUE(write_png(path, image).ok());
    return path;
  }

  // The output's frames as rgb24, `width` x `height` each, in order.
  std::vector<std::string> render(const fs::path& clip, const std::vector<CaptionCard>& cards, double fps,
                                  std::uint64_t width, std::uint64_t height, double seconds, bool audio) {
    // fps has to be a whole number: the cast cuts off a fraction, and the ratio would then no
    // longer name the same rate as the text.
    const PicturePacing pacing{shortest_decimal(fps), {static_cast<std::int64_t>(fps), 1}};
    const auto graph_args = filter_graph_args_in(build_caption_overlay_graph(cards, 0, std::nullopt, pacing), scratch);
    EXPECT_TRUE(graph_args.ok());
    // An empty list sends the caller into its own frame count check, which ends the test before a
    // frame is indexed.
    if (!graph_args.ok()) return {};
    CaptionCommandPlan plan;
    for (const auto& card : cards) plan.card_images.push_back(card.image_path);
    plan.card_sequence = scratch / "card-sequence";
    // The links have to be in place before FFmpeg runs, because it opens the sequence through
    // them. Handing the same cards to the graph, the inputs and the links keeps their numbers in
    // step.
    const auto linked = link_card_sequence(cards, plan.card_sequence);
    EXPECT_TRUE(linked.ok()) << linked.error().single_line();
    plan.graph_args = graph_args->args;
    plan.output_rate = shortest_decimal(fps);
    // No canvas was given to the graph, so the output keeps the clip's size; width and height must
    // be that size, or the pixels are cut into wrong frames below.
    plan.output_width = width;
    plan.output_height = height;
    plan.source_has_audio = audio;
    plan.copy_audio = audio;
    plan.source_duration_seconds = seconds;
    plan.output = workspace.path("captioned.mp4");
    auto building = build_caption_command(context, "clip.mp4", clip, plan);
    const auto built = engine.run(std::move(building));
    EXPECT_TRUE(built.ok()) << built.error().single_line();
    if (!built.ok()) return {};
    const auto ran = testing::run_blocking(built->command);
    EXPECT_TRUE(ran.exit.success()) << stderr_excerpt(ran.stderr_lines);

    // A second FFmpeg run decodes the finished file to raw pixels on standard output, so the tests
    // look at what was stored, with the encoder's colour loss included.
    platform::ChildCommand decode;
    decode.program = context.tools.ffmpeg;
    decode.args = {"-hide_banner", "-nostdin", "-i", plan.output.string(), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"};
    const auto pixels = testing::run_blocking(decode);
    EXPECT_TRUE(pixels.exit.success()) << stderr_excerpt(pixels.stderr_lines);
    // rgb24 has three bytes per pixel and no padding between rows here: 160 x 90 gives 43,200
    // bytes a frame, so 50 frames come to 2,160,000 bytes.
    const std::size_t frame_bytes = width * height * 3;
    std::vector<std::string> frames;
    // Only whole frames are taken. Bytes left over at the end are dropped, so a cut-off last frame
    // shows up as a lower count.
    for (std::size_t at = 0; at + frame_bytes <= pixels.stdout_bytes.size(); at += frame_bytes) {
      frames.push_back(pixels.stdout_bytes.substr(at, frame_bytes));
    }
    return frames;
  }
};

struct Rgb {
  int r, g, b;
};

// x and y must lie inside the frame, as nothing checks them. For the point 16,16 at width 160 the
// offset is (16 * 160 + 16) * 3 = 7728.
Rgb pixel(const std::string& frame, std::size_t width, std::size_t x, std::size_t y) {
  // char may be signed, in which case a full channel of 255 would read as -1 without the cast.
  const auto at = [&](std::size_t channel) { return static_cast<unsigned char>(frame[(y * width + x) * 3 + channel]); };
  return {at(0), at(1), at(2)};
}

// One colour channel up and the others down, with yuv420p's rounding allowed.
bool shows(Rgb seen, Rgb card) {
  // A channel wanted at 255 must read above 200 and one wanted at 0 below 60. Values between the
  // two bands match neither, so a mid-grey background counts as no card.
  const auto near = [](int value, int want) { return want > 128 ? value > 200 : value < 60; };
  return near(seen.r, card.r) && near(seen.g, card.g) && near(seen.b, card.b);
}

// 600 single-colour cards over a 2-second clip, one per 1/300 s window: FFmpeg takes the
// command as built, the graph from its file, and the card showing at 1 s is on the frame.
TEST(CaptionCommandTest, RealRenderOf600Cards) {
  CardRender run;
  const fs::path clip = testing::cached_fixture(
      {"caption_clip_160x90.mp4",
       {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=2", "-f", "lavfi", "-i", "sine=duration=2",
        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}});
  std::vector<CaptionCard> cards;
  // All 600 cards are the same red square, so the pixel tells that a card is drawn at that moment
  // but not which one.
  const RgbaImage red(16, 16, Rgba{255, 0, 0, 255});
  for (std::size_t i = 0; i < 600; ++i) {
    CaptionCard card;
    card.image_path = run.card_image("caption-" + std::to_string(i), red);
    // Card i covers i/300 up to (i+1)/300 s, and the windows meet without a gap up to 2 s. Frames
    // at 25 fps lie 12 windows apart, so only every twelfth card falls on a frame; frame 25, at 1
    // s, is where card 300 starts.
    card.start_seconds = static_cast<double>(i) / 300.0;
    card.end_seconds = static_cast<double>(i + 1) / 300.0;
    card.overlay_x = 8;
    card.overlay_y = 8;
    cards.push_back(std::move(card));
  }
  const auto frames = run.render(clip, cards, 25, 160, 90, 2, true);
  // 2 seconds at 25 fps. ASSERT ends the test here, before frames[25] could be read past the end.
  ASSERT_EQ(frames.size(), 50u);
  // Inside the card: red; the clip's own picture lies outside it.
  EXPECT_TRUE(shows(pixel(frames[25], 160, 16, 16), {255, 0, 0}));
}

// Cards of three sizes on a grey clip, the second and third read from the sequence: each
// is drawn at its own size and only in its window, the second from the very first picture.
TEST(CaptionCommandTest, SequencedCardsKeepTheirSizesAndWindows) {
  CardRender run;
  // The clip has no sound, which is why render is called with audio off.
  const fs::path clip = testing::cached_fixture(
      {"caption_grey_160x90.mp4",
       {"-f", "lavfi", "-i", "color=c=gray:size=160x90:rate=25:duration=2", "-c:v", "libx264", "-preset",
        "ultrafast", "-pix_fmt", "yuv420p"}});
  const auto card = [&](const std::string& name, RgbaImage image, double start, double end, std::uint32_t x,
                        std::uint32_t y) {
    CaptionCard out;
    out.image_path = run.card_image(name, image);
    out.start_seconds = start;
    out.end_seconds = end;
    out.overlay_x = x;
    out.overlay_y = y;
    return out;
  };
  const Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255};
  const std::vector<CaptionCard> cards = {
      card("red", RgbaImage(16, 16, Rgba{255, 0, 0, 255}), 0, 2, 8, 8),
      card("green", RgbaImage(40, 8, Rgba{0, 255, 0, 255}), 0, 0.5, 40, 8),
      card("blue", RgbaImage(8, 40, Rgba{0, 0, 255, 255}), 0.5, 1.5, 100, 40),
  };
  const auto frames = run.render(clip, cards, 25, 160, 90, 2, false);
  ASSERT_EQ(frames.size(), 50u);
  // Frames are 0.04 s apart, so the change at 0.5 s falls between frame 12 (0.48 s) and frame 13
  // (0.52 s), and blue's end at 1.5 s between frames 37 and 38. The points also test size. Green
  // covers x 40 to 79, so 76 is missed if it shrinks to red's 16 pixels; blue covers y 40 to 79,
  // so 75 is missed in the same way. At 130,44 blue would show if it were stretched to green's 40
  // x 8.
  const struct {
    std::size_t frame, x, y;
    Rgb card;
    bool drawn;
  } cases[] = {
      {0, 16, 16, red, true},    {0, 76, 12, green, true},  {0, 103, 75, blue, false},
      {12, 76, 12, green, true}, {13, 76, 12, green, false}, {12, 103, 75, blue, false},
      {13, 103, 75, blue, true}, {25, 103, 75, blue, true}, {25, 130, 44, blue, false},
      {37, 103, 75, blue, true}, {38, 103, 75, blue, false}, {49, 16, 16, red, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shows(pixel(frames[c.frame], 160, c.x, c.y), c.card), c.drawn)
        << "frame " << c.frame << " at " << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace zuvo
