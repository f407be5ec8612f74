/*
 * Pins the file names of an import package and, word for word, the Markdown instructions that
 * travel in it. The names are built first from the two videos' extensions, and the first two are
 * then passed into the instructions, so the text is checked with names the package itself
 * produces. Apart from the guide link, which is appended from a constant, the expected text is
 * written out literally, so changing a single character of the wording fails the test.
 */
#include "video/capcut/capcut_package_texts.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// The whole instruction text, for a package whose two videos differ in container.
TEST(CapcutPackageTextsTest, InstructionsNameThePackagesOwnFiles) {
  const auto files = capcut_package_file_names("mov", "mp4");
  // Position carries meaning: index 0 is read below as the clean video and index 1 as the styled
  // reference. The two extensions differ on purpose, since equal ones would hide a swap.
  EXPECT_EQ(files, (CapcutPackageFileNames{"clean-video.mov", "styled-reference.mp4", "captions.srt",
                                           "style-reference.json", "IMPORT-IN-CAPCUT.md"}));
  // Each value can be found in the text: 1080 and 1920 become "1080 x 1920" in step 4, and "words"
  // with 12 becomes "layer `words` (12 cues)".
  const std::string text = capcut_import_instructions({.clean_video_file = files[0],
                                                       .styled_reference_file = files[1],
                                                       .reference_width = 1080,
                                                       .reference_height = 1920,
                                                       .caption_layer_name = "words",
                                                       .subtitle_cue_count = 12});
  // The raw string keeps every line break, so an editor that rewraps or indents it changes the
  // expectation. The final newline is added after the link.
  EXPECT_EQ(text, R"(# Import this Zuvo edit into CapCut Desktop

This is an import package, NOT a native CapCut project. Nothing has been uploaded or imported automatically.

1. Create a new project and import `clean-video.mov`. Place it at timeline time 0 with speed 1x.
2. Use CapCut's subtitle import command (Captions/Text or Local captions, depending on version) to import `captions.srt`. Do not auto-transcribe again.
3. Use `styled-reference.mp4` as a visual comparison in a separate viewer or temporary muted reference track. Do NOT use it as the base video underneath another caption track: that duplicates the baked captions.
4. Match the reference aspect ratio and output size: 1080 x 1920. The clean file may have higher resolution; this package preserves its original bytes and orientation metadata.
5. Match fonts, colours, size and position manually using `style-reference.json` and the reference video. Font-size numbers are Zuvo renderer settings, not guaranteed CapCut equivalents.
6. Check the beginning, middle and end for subtitle sync, upright framing and audio. Style or rebuild other overlays as desired before exporting.

## What is editable

SRT supplies the wording and timing of layer `words` (12 cues). Adjacent highlight states of the same group are combined; repeated words in separate cues stay separate. Selected-layer uppercase styling is reflected in the text.

Fonts, positions, active-word highlighting, gradients, headlines, shadows and animation are NOT transferred as editable CapCut effects. They are visible in the styled reference and described in the style notes. Other text layers are not included in this SRT. The cleaned picture/audio is one flattened video; original cut boundaries are not separate editable clips.

The clean video is the input to Zuvo's caption stage, not an automatically de-captioned video. Any text already baked into that input remains. Source and reference files are copied without re-encoding or modification.

## Acceptance

Zuvo verified the local package and timeline metadata. Actual CapCut import, font matching and playback require a human check on the installed Mac version.

Official subtitle-import guide: )" + std::string(kCapcutSubtitleImportGuide) + "\n");
}

}  // namespace
}  // namespace zuvo
