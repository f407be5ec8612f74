/*
 * Pins the exact text of the FFmpeg filter graph that lays sound effects over a video's sound, and
 * the argument list that runs such a graph. An effect becomes one chain ending in an [effectN]
 * label, and a closing amix and limiter join those labels with [0:a:0] into [mixed_audio]. The
 * command maps that same label as its sound, so the two texts must agree on it.
 */
#include "video/audio_mix/effects_mix_graph.h"

#include <gtest/gtest.h>

#include "video/audio_mix/mix_command.h"

namespace zuvo {
namespace {

TEST(EffectsMixGraphTest, OneEffectAsDocumented) {
  // The second argument is the input number of the first effect. The window from 1.5 to 2 s gives
  // a duration of 0.5 s, a fade-out at 0.5 - 0.005 = 0.495 s and a delay of 1.5 * 48000 = 72000
  // samples.
  EXPECT_EQ(effects_mix_graph({{"fx/click.wav", 1.5, 2.0, -12}}, 1),
            "[1:a:0]aresample=48000,atrim=start=0:duration=0.500000,asetpts=PTS-STARTPTS,volume=-12dB,"
            "afade=t=in:st=0:d=0.005000,afade=t=out:st=0.495000:d=0.005000,adelay=72000S:all=1[effect0];"
            "[0:a:0][effect0]amix=inputs=2:duration=first:dropout_transition=0:normalize=0,"
            "alimiter=limit=0.98:level=false:latency=true[mixed_audio]");
}

TEST(EffectsMixGraphTest, SeveralEffectsFollowTheFirstInputInRequestOrder) {
  // 0.00390625 is 1/256, exact in binary, so the delay is a true tie at 187.5 samples.
  const std::vector<AudioEffect> effects = {
      {"a.wav", 0, 0.008, -6.5}, {"b.mp3", 0.00390625, 1, 0}, {"c.flac", 2.25, 3.25, -60}};
  EXPECT_EQ(effects_mix_graph(effects, 3),
            // A window under 0.01 s fades over half its length; a start at 0 is no delay.
            "[3:a:0]aresample=48000,atrim=start=0:duration=0.008000,asetpts=PTS-STARTPTS,volume=-6.5dB,"
            "afade=t=in:st=0:d=0.004000,afade=t=out:st=0.004000:d=0.004000,adelay=0S:all=1[effect0];"
            // 187.5 samples of delay round away from zero.
            "[4:a:0]aresample=48000,atrim=start=0:duration=0.996094,asetpts=PTS-STARTPTS,volume=0dB,"
            "afade=t=in:st=0:d=0.005000,afade=t=out:st=0.991094:d=0.005000,adelay=188S:all=1[effect1];"
            "[5:a:0]aresample=48000,atrim=start=0:duration=1.000000,asetpts=PTS-STARTPTS,volume=-60dB,"
            "afade=t=in:st=0:d=0.005000,afade=t=out:st=0.995000:d=0.005000,adelay=108000S:all=1[effect2];"
            "[0:a:0][effect0][effect1][effect2]amix=inputs=4:duration=first:dropout_transition=0:normalize=0,"
            "alimiter=limit=0.98:level=false:latency=true[mixed_audio]");
}

TEST(MixCommandTest, CopiesThePictureAndCutsToTheSourceLength) {
  const MixCommandInputs inputs{"/w/cut.mp4", {"/w/fx/a.wav", "/w/fx/b.mp3"}, "GRAPH", "alac", 12.3456789,
                                "/w/.marlet/artifacts/mix.mov"};
  // Effect files follow the video in order, so they are inputs 1 and 2 to the graph.
  EXPECT_EQ(mix_ffmpeg_args(inputs),
            (std::vector<std::string>{"-hide_banner", "-nostdin", "-loglevel", "+level+info", "-y", "-noautorotate",
                                      "-i", "/w/cut.mp4", "-i", "/w/fx/a.wav", "-i", "/w/fx/b.mp3",
                                      "-filter_complex", "GRAPH", "-map", "0:v:0", "-map", "[mixed_audio]", "-c:v",
                                      "copy", "-c:a", "alac", "-b:a", "160k", "-movflags", "+faststart", "-t",
                                      "12.345679", "/w/.marlet/artifacts/mix.mov"}));
}

}  // namespace
}  // namespace zuvo
