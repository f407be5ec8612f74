// The review child's preparation on a real 12 s source and real samples decoded by FFmpeg:
// the row and sample limits, the shared decodes, the saved selections and the overview.
#include "video/review_ui/review_preparation.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/media_fixtures.h"
#include "support/review_child_media.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/child_runs/timed_child.h"
#include "video/review_ui/waveform_peaks.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// A tone of exactly `samples` values at 8000 Hz, so its decode has that many.
fs::path exact_tone(const std::string& name, int samples) {
  return testing::cached_fixture({name,
                                  {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=8000", "-af",
                                   "atrim=end_sample=" + std::to_string(samples), "-c:a", "pcm_s16le"}});
}

constexpr std::string_view kArtifacts = ".marlet/artifacts/";

void put_little_endian_32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// The WAV `wav` grown to `size` bytes by a trailing "JUNK" chunk: the same 3 s of sound. Bare
// zeros after the data would read as thousands of empty chunks, which FFmpeg walks one by one.
std::string wav_padded_to(std::string wav, std::size_t size) {
  const std::size_t filler = size - wav.size() - 8;
  wav += "JUNK";
  wav.append(4, '\0');
  put_little_endian_32(wav, wav.size() - 4, static_cast<std::uint32_t>(filler));
  wav.append(filler, '\0');
  put_little_endian_32(wav, 4, static_cast<std::uint32_t>(wav.size() - 8));
  return wav;
}

Json rows_of(const std::vector<Json>& rows) {
  Json out = Json::array();
  for (const auto& one : rows) out.push_back(one);
  return out;
}

Json with(Json object, const std::string& key, Json value) {
  object[key] = std::move(value);
  return object;
}

class ReviewPreparationTest : public ::testing::Test {
 protected:
  ReviewPreparationTest() {
    testing::copy_fixture_file(testing::twelve_second_review_source(), workspace_.path("media"), "talk.mp4");
    place("a.wav", testing::review_source_sample("review-child-3s.wav", "3", "pcm_s16le"));
    place("a.m4a", testing::review_source_sample("review-child-3s.m4a", "3", "aac"));
    place("a.mp3", testing::review_source_sample("review-child-3s.mp3", "3", "libmp3lame"));
    place("ten.wav", testing::review_source_sample("review-child-10s.wav", "10", "pcm_s16le"));
    place("silent.wav", testing::cached_fixture({"review-child-silent-3s.wav",
                                                 {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "3", "-c:a",
                                                  "pcm_s16le"}}));
    // 0.05 s short of 3 s, and one value shorter still.
    place("short.wav", exact_tone("review-child-tone-23600.wav", 23'600));
    place("shorter.wav", exact_tone("review-child-tone-23599.wav", 23'599));
    place("loud.WAV", artifact("a.wav"));
    // A 3 s sample padded to the largest size allowed, and one byte more.
    for (const auto& [name, size] : {std::pair{"big.wav", 8'000'000}, std::pair{"bigger.wav", 8'000'001}}) {
      testing::write_file(artifact(name), wav_padded_to(testing::read_file(artifact("a.wav")), size));
    }
    review_path_ = save_review(base_review(), "take.json");
  }

  fs::path artifact(const std::string& name) const { return engine_.context().artifacts_dir / name; }
  void place(const std::string& name, const fs::path& from) const { fs::copy_file(from, artifact(name)); }

  Review base_review() const {
    Review review;
    review.input_path = "media/talk.mp4";
    review.source_sha256 = sha256_file(workspace_.path("media/talk.mp4")).value();
    review.duration_seconds = 12;
    review.events = {Event{"ev-1", Candidate{1, 1.5, "soft intake"}, Decision::pending, "", 0},
                     Event{"ev-2", Candidate{11, 11.5, "late breath"}, Decision::pending, "", 9}};
    return review;
  }

  std::string save_review(const Review& review, const std::string& name) const {
    const auto saved = write_review_document(artifact(name), review);
    EXPECT_TRUE(saved.ok()) << saved.error().single_line();
    return std::string(kArtifacts) + name;
  }

  static Json row(const std::string& id, const std::string& sample, double duration = 3,
                  const std::string& event = "ev-1", double start = 0) {
    return {{"id", id},
            {"event_id", event},
            {"label", "Breath " + id},
            {"sample_path", std::string(kArtifacts) + sample},
            {"source_start_seconds", start},
            {"duration_seconds", duration},
            {"locator_seconds", 1},
            {"note", ""}};
  }

  Json presentation(Json rows) const {
    return {{"source_sha256", base_review().source_sha256}, {"rows", std::move(rows)}};
  }

  // Prepares the page for `presentation_text`, noting the milestones and FFmpeg runs.
  Result<PreparedReview> prepare_text(const std::string& presentation_text, const std::string& review = "") {
    workspace_.write("review/p.json", presentation_text);
    milestones_.clear();
    const std::size_t runs_before = engine_.stage_runs(PerformanceStage::audio_extraction);
    const PreparationMilestones note = [this](PreparationStage stage) -> Status {
      milestones_.push_back(stage);
      return {};
    };
    auto prepared =
        engine_.run(prepare_review_page(engine_.context(), review.empty() ? review_path_ : review, "review/p.json", note));
    decodes_ = engine_.stage_runs(PerformanceStage::audio_extraction) - runs_before;
    return prepared;
  }

  Result<PreparedReview> prepare(const Json& value, const std::string& review = "") {
    return prepare_text(value.dump(), review);
  }

  // FFmpeg runs for `samples` samples on this machine.
  static std::size_t sample_runs(std::size_t samples) {
    const std::size_t per_run = samples_per_run(samples, online_processors());
    return (samples + per_run - 1) / per_run;
  }

  std::size_t sample_milestones() const {
    return static_cast<std::size_t>(
        std::count(milestones_.begin(), milestones_.end(), PreparationStage::sample_waveform));
  }

  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
  std::string review_path_;
  std::vector<PreparationStage> milestones_;
  // FFmpeg runs of the last preparation, the overview's included.
  std::size_t decodes_ = 0;
};

TEST_F(ReviewPreparationTest, PreparesRowsSamplesAndTheOverview) {
  Json late = row("r6", "a.wav", 3, "ev-2", 9);
  late.erase("locator_seconds");
  auto prepared = prepare(presentation(rows_of({row("r1", "a.wav"), row("r2", "a.m4a", 2),
                                                          row("r3", "a.mp3"), row("r4", "ten.wav", 10),
                                                          row("r5", "silent.wav"), late})));
  ASSERT_TRUE(prepared.ok()) << prepared.error().single_line();
  EXPECT_EQ(milestones_, (std::vector<PreparationStage>{
                             PreparationStage::checking_sources, PreparationStage::sample_waveform,
                             PreparationStage::sample_waveform, PreparationStage::sample_waveform,
                             PreparationStage::sample_waveform, PreparationStage::sample_waveform,
                             PreparationStage::overview_waveform}));
  // Five samples shared out over the runs, and the overview; r6 reuses r1's decode.
  EXPECT_EQ(decodes_, sample_runs(5) + 1);
  const auto& rows = prepared->rows;
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].mime_type, "audio/wav");
  EXPECT_EQ(rows[1].mime_type, "audio/mp4");
  EXPECT_EQ(rows[2].mime_type, "audio/mpeg");
  ASSERT_TRUE(rows[0].sample_file);
  EXPECT_EQ(rows[0].sample_size_bytes, fs::file_size(artifact("a.wav")));
  EXPECT_EQ(platform::read_up_to(rows[0].sample_file->get(), 10'000'000).value(), testing::read_file(artifact("a.wav")));
  EXPECT_EQ(rows[0].peaks.size(), 240u);     // 3 s: 24,000 values in chunks of 100
  EXPECT_EQ(rows[1].peaks.size(), 239u);     // 2 s: 16,000 values in chunks of 67
  EXPECT_EQ(rows[3].peaks.size(), 240u);     // 10 s: 80,000 values in chunks of 334
  EXPECT_FLOAT_EQ(*std::max_element(rows[0].peaks.begin(), rows[0].peaks.end()), 1.0F);
  EXPECT_TRUE(std::all_of(rows[4].peaks.begin(), rows[4].peaks.end(), [](float p) { return p == 0; }));
  EXPECT_EQ(rows[5].sample_file, rows[0].sample_file);
  EXPECT_EQ(rows[5].peaks, rows[0].peaks);
  EXPECT_FALSE(rows[5].locator_seconds.has_value());
  EXPECT_EQ(rows[5].candidate_range.start_seconds, 11);
  EXPECT_EQ(rows[5].candidate_range.end_seconds, 11.5);
  EXPECT_TRUE(prepared->selected.empty());

  // 12 s at 8000 values a second: 48 values in each of 2000 buckets.
  EXPECT_EQ(prepared->overview.duration_seconds, 12);
  ASSERT_EQ(prepared->overview.peaks.size(), 2000u);
  EXPECT_FLOAT_EQ(*std::max_element(prepared->overview.peaks.begin(), prepared->overview.peaks.end()), 1.0F);
}

// Samples that share FFmpeg runs (more of them than cores, so runs hold several) get the
// very peaks a run of their own gives: WAV, M4A and MP3, 3 s, 2.5 s and 10 s contexts.
TEST_F(ReviewPreparationTest, SharedRunsGiveThePeaksOfARunPerSample) {
  const std::vector<std::pair<std::string, double>> kinds = {
      {"a.wav", 3}, {"a.m4a", 3}, {"a.mp3", 3}, {"ten.wav", 10}, {"a.wav", 2.5}};
  const std::size_t count = std::min<std::size_t>(2 * online_processors() + 1, 100);
  ASSERT_GT(samples_per_run(count, online_processors()), 1u);
  Json rows = Json::array();
  std::vector<std::pair<fs::path, double>> samples;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& [name, seconds] = kinds[i % kinds.size()];
    // A name of its own, so each row is decoded.
    const std::string copy = std::to_string(i) + "-" + name;
    place(copy, artifact(name));
    rows.push_back(row("r" + std::to_string(i), copy, seconds));
    samples.emplace_back(artifact(copy), seconds);
  }
  auto prepared = prepare(presentation(rows));
  ASSERT_TRUE(prepared.ok()) << prepared.error().single_line();
  EXPECT_EQ(sample_milestones(), count);
  EXPECT_EQ(decodes_, sample_runs(count) + 1);
  for (std::size_t i = 0; i < count; ++i) {
    platform::ChildCommand alone;
    alone.program = engine_.context().tools.ffmpeg;
    alone.args = sample_waveform_args(samples[i].first, samples[i].second);
    const auto ran = engine_.run(
        run_timed_child(engine_.context().performance, PerformanceStage::audio_extraction, std::move(alone)));
    ASSERT_TRUE(ran.ok() && ran->exit.success());
    EXPECT_EQ(prepared->rows[i].peaks, sample_peaks(floats_from_le_bytes(ran->stdout_bytes))) << "row " << i;
  }
}

// One case per limit of the rows and samples, each in a presentation of its own.
TEST_F(ReviewPreparationTest, RowAndSampleLimits) {
  struct Case {
    std::string name;
    Json rows;
    std::string message;  // empty: prepared
  };
  const std::vector<Case> cases = {
      {"context of 2 s", rows_of({row("r", "a.wav", 2)}), ""},
      {"context of 10 s", rows_of({row("r", "ten.wav", 10)}), ""},
      {"context of 1.999 s", rows_of({row("r", "a.wav", 1.999)}), "selection must be a positive range inside its source context"},
      {"context of 10.001 s", rows_of({row("r", "ten.wav", 10.001)}),
       "selection must be a positive range inside its source context"},
      {"candidate before the context", rows_of({row("r", "a.wav", 3, "ev-1", 1.2)}),
       "selection must be a positive range inside its source context"},
      {"unknown event", rows_of({row("r", "a.wav", 3, "ev-9")}), "unknown detected event"},
      // 9 + 3.01 ends 0.01 s after the review's 12 s; 3.02 ends later.
      {"context ending 0.01 s late", rows_of({row("r", "a.wav", 3.01, "ev-2", 9)}), ""},
      {"context ending 0.02 s late", rows_of({row("r", "a.wav", 3.02, "ev-2", 9)}), "invalid audition row"},
      {"locator at the sample's end", rows_of({with(row("r", "a.wav"), "locator_seconds", 3)}), ""},
      {"locator past the end", rows_of({with(row("r", "a.wav"), "locator_seconds", 3.001)}), "invalid audition row"},
      {"negative locator", rows_of({with(row("r", "a.wav"), "locator_seconds", -0.5)}), "invalid audition row"},
      {"blank label", rows_of({with(row("r", "a.wav"), "label", " \t")}), "invalid audition row"},
      {"empty id", rows_of({row("", "a.wav")}), "invalid audition row"},
      {"repeated id", rows_of({row("r", "a.wav"), row("r", "a.m4a")}), "invalid audition row"},
      {"sample of 8,000,000 bytes", rows_of({row("r", "big.wav")}), ""},
      {"sample of 8,000,001 bytes", rows_of({row("r", "bigger.wav")}), "preview must be a bounded workspace artifact"},
      {"sample outside the artifacts", rows_of({with(row("r", "a.wav"), "sample_path", "media/talk.mp4")}),
       "preview must be a bounded workspace artifact"},
      {"upper-case extension", rows_of({row("r", "loud.WAV")}), "unsupported audition format"},
      {"decode 0.05 s short", rows_of({row("r", "short.wav")}), ""},
      {"decode shorter still", rows_of({row("r", "shorter.wav")}), "empty or invalid audio preview"},
      // Decodes run side by side, but the first failure in row order is the one told.
      {"a failed decode before a refused row", rows_of({row("r1", "a.wav"), row("r2", "shorter.wav"), row("", "a.m4a")}),
       "empty or invalid audio preview"},
      {"a refused row before a failed decode", rows_of({row("r1", "a.wav"), row("", "a.m4a"), row("r3", "shorter.wav")}),
       "invalid audition row"},
      // Samples are read from their files while serving, not held: their sizes add up to no limit.
      {"five rows of one 8,000,000-byte file",
       rows_of({row("r1", "big.wav"), row("r2", "big.wav"), row("r3", "big.wav"), row("r4", "big.wav"),
                row("r5", "big.wav")}),
       ""},
  };
  for (const Case& c : cases) {
    const auto prepared = prepare(presentation(c.rows));
    if (c.message.empty()) {
      EXPECT_TRUE(prepared.ok()) << c.name << ": " << prepared.error().single_line();
    } else {
      ASSERT_FALSE(prepared.ok()) << c.name;
      EXPECT_EQ(prepared.error().single_line(), c.message) << c.name;
    }
  }
}

TEST_F(ReviewPreparationTest, ASampleIsDecodedOncePerPathTextAndContextLength) {
  struct Case {
    std::string name;
    Json rows;
    std::size_t sample_decodes;
  };
  const std::vector<Case> cases = {
      {"same text and length", rows_of({row("r1", "big.wav"), row("r2", "big.wav")}), 1},
      {"same file by another text", rows_of({row("r1", "a.wav"), with(row("r2", "a.wav"), "sample_path", "./.marlet/artifacts/a.wav")}),
       2},
      {"same text, other length", rows_of({row("r1", "a.wav"), row("r2", "a.wav", 2.5)}), 2},
  };
  for (const Case& c : cases) {
    const auto prepared = prepare(presentation(c.rows));
    ASSERT_TRUE(prepared.ok()) << c.name << ": " << prepared.error().single_line();
    EXPECT_EQ(sample_milestones(), c.sample_decodes) << c.name;
    EXPECT_EQ(decodes_, sample_runs(c.sample_decodes) + 1) << c.name;
  }
}

// Samples are shared out over one run per core, at most 16 to a run.
TEST(AuditionRunsTest, SamplesPerRun) {
  struct Case {
    std::size_t samples;
    std::size_t lanes;
    std::size_t per_run;
  };
  const std::vector<Case> cases = {
      {1, 8, 1}, {8, 8, 1}, {9, 8, 2}, {100, 8, 13}, {100, 2, 16}, {100, 1, 16}, {17, 1, 16}, {3, 0, 3}, {0, 4, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(samples_per_run(c.samples, c.lanes), c.per_run) << c.samples << " over " << c.lanes;
  }
}

TEST_F(ReviewPreparationTest, ThePresentationMustMatchTheReview) {
  std::string other_sha = base_review().source_sha256;
  other_sha.back() = other_sha.back() == '0' ? '1' : '0';
  Json many = Json::array();
  for (int i = 0; i < 101; ++i) many.push_back(row("r" + std::to_string(i), "a.wav"));
  Json third_key = presentation(rows_of({row("r", "a.wav")}));
  third_key["title"] = "extra";
  Json null_start = presentation(rows_of({row("r", "a.wav")}));
  null_start["rows"][0]["source_start_seconds"] = nullptr;
  struct Case {
    std::string name;
    std::string text;
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"no rows", presentation(Json::array()).dump(), "presentation does not match source or has invalid row count"},
      {"101 rows", presentation(many).dump(), "presentation does not match source or has invalid row count"},
      {"a SHA-256 off by one character", Json{{"source_sha256", other_sha}, {"rows", rows_of({row("r", "a.wav")})}}.dump(),
       "presentation does not match source or has invalid row count"},
      {"a third key", third_key.dump(), "unknown field `title`, expected `source_sha256` or `rows`"},
      // Rows always carry the start of their sample's context.
      {"a row without a source start", null_start.dump(), "invalid type: null, expected f64"},
      {"a repeated key", R"({"source_sha256":"a","source_sha256":"b","rows":[]})", "duplicate field `source_sha256`"},
      // Refused by its size before it is parsed: as JSON it would fail at its first brace.
      {"100,001 bytes", "{" + std::string(100'000, ' '), "invalid presentation path or size"},
  };
  for (const Case& c : cases) {
    const auto prepared = prepare_text(c.text);
    ASSERT_FALSE(prepared.ok()) << c.name;
    EXPECT_TRUE(prepared.error().message().starts_with(c.message_start)) << c.name << ": "
                                                                           << prepared.error().message();
    EXPECT_EQ(decodes_, 0u) << c.name;
  }
}

TEST_F(ReviewPreparationTest, SavedSelectionsAndTheTickedRows) {
  Review revision = base_review();
  // r1's intent removes with a saved range; r2's keeps its range but is not ticked.
  revision.removal_intents = {
      RemovalIntent{"r1", "ev-1", "Breath r1", true, "needs_boundary_validation", std::string(kArtifacts) + "a.wav", 0,
                    std::nullopt, SelectedRange{1.1, 1.4, 3}},
      RemovalIntent{"r2", "ev-2", "Breath r2", false, "needs_boundary_validation", std::string(kArtifacts) + "a.wav", 9,
                    std::nullopt, SelectedRange{11.1, 11.3, 3}}};
  const std::string saved = save_review(revision, "revision.json");
  const auto prepared = prepare(presentation(rows_of({row("r1", "a.wav"), row("r2", "a.wav", 3, "ev-2", 9)})), saved);
  ASSERT_TRUE(prepared.ok()) << prepared.error().single_line();
  ASSERT_TRUE(prepared->rows[0].saved_selection.has_value());
  EXPECT_EQ(prepared->rows[0].saved_selection->start_seconds, 1.1);
  EXPECT_EQ(prepared->rows[1].saved_selection->end_seconds, 11.3);
  EXPECT_EQ(prepared->selected, (SelectedRowSet{0}));

  // The same review shown with a context of another length.
  const auto changed = prepare(presentation(rows_of({row("r1", "a.wav", 2.5)})), saved);
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error().message(), "saved range context changed");
}

TEST_F(ReviewPreparationTest, AReviewLongerThanItsSourceIsPaddedWithSilence) {
  Review longer = base_review();
  longer.duration_seconds = 14;
  const std::string saved = save_review(longer, "longer.json");
  const auto prepared = prepare(presentation(rows_of({row("r1", "a.wav")})), saved);
  ASSERT_TRUE(prepared.ok()) << prepared.error().single_line();
  const auto& peaks = prepared->overview.peaks;
  ASSERT_EQ(peaks.size(), 2000u);
  // 56 values a bucket: the last 2 s (286 buckets) are silence.
  EXPECT_GT(peaks[1700], 0.5F);
  EXPECT_EQ(peaks[1750], 0.0F);
  EXPECT_EQ(peaks[1999], 0.0F);
}

}  // namespace
}  // namespace zuvo
