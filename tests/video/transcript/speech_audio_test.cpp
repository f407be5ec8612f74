#include "video/transcript/speech_audio.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/ffmpeg_standin.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "support/tone_speech.h"

namespace zuvo {
namespace {

using testing::FfmpegStandin;
using testing::TempWorkspace;
using testing::TestEngine;

class SpeechAudioTest : public ::testing::Test {
 protected:
  // An engine context whose FFmpeg is the forwarding stand-in, so its runs are counted.
  EngineContext through_standin(FfmpegStandin behaviour = {}) {
    const auto ffmpeg = testing::write_ffmpeg_standin(standin_, behaviour);
    return testing::with_ffmpeg(engine_.context(), ffmpeg, AccelerationMode::software, AccelerationMode::software,
                                testing::kUnwaitedProbeBound);
  }

  // The returned Result owns a share of the folder, so a test that keeps it keeps the folder on
  // disk even after the cache lets go.
  Result<std::shared_ptr<TempFolder>> extract(const EngineContext& context, const std::filesystem::path& source) {
    return engine_.run(extract_speech_wav(context, source));
  }

  std::size_t ffmpeg_runs() const { return testing::standin_calls(standin_, "run"); }

  std::filesystem::path speech_source(const std::string& name) {
    return testing::copy_fixture_file(testing::tone_speech_fixture(testing::ToneSpeech::wav), workspace_.root(),
                                      name);
  }

  TempWorkspace workspace_;
  TempWorkspace scratch_;
  // Needs scratch_ declared above it, as members are initialised in declaration order.
  std::filesystem::path standin_ = scratch_.root();
  TestEngine engine_{workspace_.root()};
};

TEST_F(SpeechAudioTest, AnUnchangedSourceIsExtractedOnceAndAChangedOneAgain) {
  const EngineContext context = through_standin();
  const auto source = speech_source("talk.wav");

  auto first = extract(context, source);
  ASSERT_TRUE(first.ok()) << first.error().single_line();
  const auto wav = (*first)->path() / "speech.wav";
  // 16 kHz mono 16-bit PCM: every sample of the source, after a short header.
  const auto samples_bytes = testing::tone_speech_pcm(testing::tone_script()).size();
  // The expected size is the sample bytes plus 78 for the header, and the margin of 100 bytes is
  // 50 samples, about 3 ms at 16 kHz.
  EXPECT_NEAR(static_cast<double>(std::filesystem::file_size(wav)), static_cast<double>(samples_bytes) + 78, 100);
  auto second = extract(context, source);
  ASSERT_TRUE(second.ok());
  // Both results are alive here, so equal addresses can only mean one shared folder, not a reused
  // allocation.
  EXPECT_EQ(second->get(), first->get());
  EXPECT_EQ(ffmpeg_runs(), 1u);
  EXPECT_EQ(engine_.stage_runs(PerformanceStage::audio_extraction_reuse), 1u);

  // A new modification time is another state of the source.
  std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) + std::chrono::seconds(5));
  auto touched = extract(context, source);
  ASSERT_TRUE(touched.ok());
  EXPECT_NE(touched->get(), first->get());
  EXPECT_EQ(ffmpeg_runs(), 2u);

  // A vanished speech.wav is extracted again, and the new folder replaces the entry.
  std::filesystem::remove((*touched)->path() / "speech.wav");
  // The entry for the touched state still exists at this point, so a hit has to look for the file
  // itself and not only for the entry.
  auto again = extract(context, source);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(ffmpeg_runs(), 3u);
  EXPECT_TRUE(std::filesystem::exists((*again)->path() / "speech.wav"));
  auto reused = extract(context, source);
  ASSERT_TRUE(reused.ok());
  EXPECT_EQ(reused->get(), again->get());
  EXPECT_EQ(ffmpeg_runs(), 3u);
  EXPECT_EQ(context.speech_audio_cache->entries.size(), 2u);  // the first state's entry stays
}

TEST_F(SpeechAudioTest, TheSeventeenthSourceEmptiesTheCacheButNotFoldersInUse) {
  const EngineContext context = through_standin();
  std::vector<std::filesystem::path> sources;
  // The copies have equal contents, so seventeen separate entries depend on telling the files
  // apart by more than their bytes.
  for (int i = 0; i < 17; ++i) sources.push_back(speech_source("talk" + std::to_string(i) + ".wav"));

  auto held = extract(context, sources[0]);
  ASSERT_TRUE(held.ok());
  std::filesystem::path dropped_folder;
  // Sources 1 to 15 join source 0 to make 16 entries. Each folder handle dies at the end of its
  // pass, which leaves the cache as the sole owner.
  for (int i = 1; i < 16; ++i) {
    auto folder = extract(context, sources[i]);
    ASSERT_TRUE(folder.ok());
    if (i == 1) dropped_folder = (*folder)->path();
  }
  EXPECT_EQ(context.speech_audio_cache->entries.size(), 16u);
  ASSERT_TRUE(extract(context, sources[16]).ok());
  // The count falls from 16 to 1: all older entries go at once and only the new one is left.
  EXPECT_EQ(context.speech_audio_cache->entries.size(), 1u);
  // Only the cache held the second folder; the test still holds the first.
  EXPECT_FALSE(std::filesystem::exists(dropped_folder));
  EXPECT_TRUE(std::filesystem::exists((*held)->path() / "speech.wav"));

  // Holding a folder doesn't keep its entry, so source 0 costs another run: 17 first extractions
  // plus this one make 18.
  ASSERT_TRUE(extract(context, sources[0]).ok());
  EXPECT_EQ(ffmpeg_runs(), 18u);
}

TEST_F(SpeechAudioTest, FailedExtractionsLeaveNoEntryAndNoFolder) {
  const auto source = speech_source("talk.wav");
  // The stand-in appends a byte to the source before FFmpeg reads it.
  const EngineContext changing = through_standin({.append_byte_to = source});
  auto changed = extract(changing, source);
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().single_line(), "source changed during audio extraction; retry with a stable source");
  EXPECT_TRUE(changing.speech_audio_cache->entries.empty());

  const auto silent = testing::copy_media_fixture(testing::Media::silent_video, workspace_.root(), "silent.mp4");
  auto no_audio = extract(engine_.context(), silent);
  ASSERT_FALSE(no_audio.ok());
  const std::string message = no_audio.error().single_line();
  EXPECT_TRUE(message.starts_with("FFmpeg could not prepare transcription audio: ")) << message;
  // FFmpeg's own last lines follow.
  EXPECT_NE(message.find("does not contain any stream"), std::string::npos) << message;
  EXPECT_TRUE(engine_.context().speech_audio_cache->entries.empty());

  auto missing = extract(engine_.context(), workspace_.path("gone.wav"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind(), ErrorKind::not_found);
}

TEST(SpeechFingerprintTest, NamesOneStateOfTheFileThroughLinks) {
  TempWorkspace workspace;
  const auto file = workspace.write("a.wav", "abc");
  std::filesystem::create_symlink(file, workspace.path("link.wav"));
  auto direct = speech_source_fingerprint(file);
  auto linked = speech_source_fingerprint(workspace.path("link.wav"));
  ASSERT_TRUE(direct.ok() && linked.ok());
  EXPECT_EQ(*direct, *linked);
  EXPECT_EQ(direct->size_bytes, 3u);
  EXPECT_NE(direct->inode, 0u);
  // Another file of the same size under the name (the old one kept aside, so its
  // inode cannot come back) gives another fingerprint.
  std::filesystem::rename(file, workspace.path("old.wav"));
  workspace.write("a.wav", "abc");
  auto replaced = speech_source_fingerprint(file);
  ASSERT_TRUE(replaced.ok());
  // Name, size and contents equal the first file's, so the difference has to come from what else
  // the fingerprint holds, such as the inode.
  EXPECT_NE(*replaced, *direct);
}

}  // namespace
}  // namespace zuvo
