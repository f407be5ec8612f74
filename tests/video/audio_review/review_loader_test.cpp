// Saving and loading review documents in a real workspace over a short real video.
#include "video/audio_review/review_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/files.h"
#include "support/artifact_listing.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/audio_review/review_samples.h"
#include "video/engine/engine_context.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;
using testing::written;

// Exercises saving and loading against a temporary workspace that holds real media files. A review
// is built with hashes taken from those files, stored among the artifacts, and loaded by its
// workspace-relative path. The refusal cases then break one link, either by changing the review
// before it is saved or by changing a media file after it was hashed. The order matters: a file
// changed before hashing would simply match its review.
class ReviewLoaderTest : public ::testing::Test {
 protected:
  ReviewLoaderTest() {
    copy_clip("clip.mp4");
    copy_clip("takes/original.mov");
  }

  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }

  // Returns the path it was given, so a copy can be made inside the call that builds a review on
  // it.
  std::string copy_clip(const std::string& relative) {
    const fs::path target = workspace_.path(relative);
    testing::copy_media_fixture(testing::Media::video_with_audio, target.parent_path(), target.filename().string());
    return relative;
  }

  // One more byte changes the hash while path and extension stay the same. The temporary stream is
  // closed at the end of the statement, so the byte is in the file before anything hashes it
  // again.
  void append_byte(const std::string& relative) { std::ofstream(workspace_.path(relative), std::ios::app) << 'x'; }

  // A residual review of `source`, made on a baseline cut from `original`.
  Review review_of(const std::string& source, const std::string& original = "takes/original.mov") {
    Review review;
    review.input_path = source;
    // Hashes the file as it is at this moment; the file must already exist, and later edits to it
    // make the review stale.
    review.source_sha256 = sha256_file(workspace_.path(source)).value();
    review.duration_seconds = 2;
    review.events = {Event{"inhale-1", {0.5, 0.8, "breath"}, Decision::pending, "s.wav", 0}};
    // The kept ranges last 1 + 1 = 2 seconds, which agrees with the duration set above.
    review.baseline_source =
        BaselineSource{original, sha256_file(workspace_.path(original)).value(), {{0, 1}, {1.5, 2.5}}, "cleanup.json"};
    return review;
  }

  // Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. The
  // returned path is relative to the workspace, since the loader refuses absolute ones.
  std::string save(const Review& review, const std::string& name) {
    const auto saved = write_review_document(artifacts() / name, review);
    EXPECT_TRUE(saved.ok()) << saved.error().single_line();
    return ".marlet/artifacts/" + name;
  }

  // Bypasses the review writer, so tests can store documents it would not produce, such as
  // oversized or incomplete ones.
  std::string save_text(const std::string& text, const std::string& name) {
    workspace_.write(".marlet/artifacts/" + name, text);
    return ".marlet/artifacts/" + name;
  }

  std::set<std::string> temp_files() const { return testing::temporary_file_names(artifacts()); }

  // Must stay declared before engine_, which is constructed from its root; destruction runs in
  // reverse, so the engine goes first.
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(ReviewLoaderTest, TheCompactWriterNeverReplacesAnythingAndReadsBackLikeThePrettyOne) {
  const Review review = testing::full_review();
  const fs::path target = artifacts() / "review.json";
  ASSERT_TRUE(write_review_document(target, review).ok());
  EXPECT_EQ(testing::read_file(target), written(review));  // compact, no final line break

  // Writes a different review to the same path, so a replacement would show in the bytes compared
  // below.
  const auto again = write_review_document(target, testing::bare_review());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), ErrorKind::already_exists);
  EXPECT_EQ(testing::read_file(target), written(review));
  // Neither the successful write nor the refused one may leave a temporary file behind.
  EXPECT_TRUE(temp_files().empty());
  EXPECT_EQ(write_review_document("/", review).error().message(), "missing parent");

  auto pretty_file = platform::create_exclusive(artifacts() / "review-pretty.json", 0666);
  ASSERT_TRUE(pretty_file.ok());
  // The pretty writer takes an open file, not a path. That file is still open when its text is
  // read back below, so the bytes must have reached it by the time the writer returns.
  ASSERT_TRUE(write_review_json(pretty_file->get(), review).ok());
  const auto compact_read = read_review_document(testing::read_file(target));
  const auto pretty_read = read_review_document(testing::read_file(artifacts() / "review-pretty.json"));
  ASSERT_TRUE(compact_read.ok() && pretty_read.ok());
  EXPECT_EQ(written(*compact_read), written(review));
  EXPECT_EQ(written(*pretty_read), written(review));
}

TEST_F(ReviewLoaderTest, LoadsOnlyBoundArtifactsOfBoundedSize) {
  const Review good = review_of("clip.mp4");
  const std::string good_text = written(good);
  const auto good_path = save(good, "good.json");
  const auto loaded = load_review_for_source(engine_.context(), good_path);
  ASSERT_TRUE(loaded.ok()) << loaded.error().single_line();
  EXPECT_EQ(written(*loaded), good_text);

  // The size limit is inclusive. The full.json text is padded with spaces, which may follow a
  // document, to exactly 2,000,000 bytes and loads; big.json is one byte longer and holds only
  // question marks, so a parse error would reveal that it had been read.
  const struct {
    const char* what;
    // Runs in the loop just before loading, so each case creates its files only when its turn
    // comes.
    std::function<std::string()> prepare;  // the review path to load
    std::string expected;
  } cases[] = {
      {"empty path", [] { return ""; }, "path must not be empty"},
      {"absolute path", [&] { return (artifacts() / "good.json").string(); },
       "path must be relative to the configured workspace root"},
      {"climbing path", [] { return ".marlet/artifacts/../artifacts/good.json"; }, "path traversal is not allowed"},
      {"missing file", [] { return ".marlet/artifacts/none.json"; }, "No such file or directory (os error 2)"},
      {"workspace file outside the artifacts",
       [&] {
         // The text is the one that loads from the artifacts, so only its location can cause the
         // refusal.
         workspace_.write("notes/review.json", good_text);
         return "notes/review.json";
       },
       "review must be a workspace artifact"},
      {"link in the artifacts pointing outside",
       [&] {
         workspace_.write("notes/linked.json", good_text);
         // The link itself lies among the artifacts; the refusal shows that the place it leads to
         // is what counts.
         fs::create_symlink(workspace_.path("notes/linked.json"), artifacts() / "link.json");
         return ".marlet/artifacts/link.json";
       },
       "review must be a workspace artifact"},
      {"exactly 2,000,000 bytes",
       [&] { return save_text(good_text + std::string(2'000'000 - good_text.size(), ' '), "full.json"); }, "<ok>"},
      {"one byte more, refused before it is read", [&] { return save_text(std::string(2'000'001, '?'), "big.json"); },
       "review file too large"},
      {"reader refusal",
       [&] {
         // Edits a generic value because the writer always emits events, even when empty.
         Json document = Json::parse(good_text);
         document.erase("events");
         return save_text(document.dump(), "no-events.json");
       },
       "missing field `events`"},
      {"version 2, with its source changed as well",
       [&] {
         // Works on its own copy, since the other cases rely on clip.mp4 staying unchanged.
         Review review = review_of(copy_clip("v2.mp4"));
         review.schema_version = 2;
         // The stored hash is now wrong too, yet the version message is expected: the version is
         // checked before the source.
         append_byte("v2.mp4");
         return save(review, "v2.json");
       },
       "unsupported review version"},
      {"source that is no video",
       [&] {
         Review review = good;
         review.input_path = "notes.txt";
         workspace_.write("notes.txt", "words");
         return save(review, "text-source.json");
       },
       "unsupported video extension for: notes.txt"},
      {"source gone",
       [&] {
         Review review = good;
         review.input_path = "gone.mp4";
         return save(review, "gone.json");
       },
       "path does not exist: gone.mp4: No such file or directory (os error 2)"},
      {"one byte appended to the source",
       [&] {
         // The hash is taken here and the byte added afterwards; the other way round the review
         // would match and load.
         const auto path = save(review_of(copy_clip("appended.mp4")), "appended.json");
         append_byte("appended.mp4");
         return path;
       },
       "source changed; obtain a fresh review before saving selections"},
      {"candidate without evidence",
       [&] {
         Review review = good;
         // Evidence made only of spaces counts as missing. The writer stores it without complaint,
         // so the rule is enforced on loading.
         review.events[0].candidate.evidence = "   ";
         return save(review, "blank.json");
       },
       "candidates require ordered non-overlapping source ranges and audio evidence"},
      {"recording behind the baseline changed",
       [&] {
         // clip.mp4 is untouched, so the refusal comes from the baseline's own hash of the
         // original recording.
         const auto path = save(review_of("clip.mp4", copy_clip("takes/changed.mov")), "baseline.json");
         append_byte("takes/changed.mov");
         return path;
       },
       "original source changed since baseline cleanup"},
      {"baseline without kept ranges",
       [&] {
         Review review = good;
         review.baseline_source->kept_ranges.clear();
         return save(review, "empty-baseline.json");
       },
       "empty baseline timeline"},
      {"baseline kept ranges overlapping",
       [&] {
         Review review = good;
         // The two ranges share the stretch from 0.5 to 1.
         review.baseline_source->kept_ranges = {{0, 1}, {0.5, 2}};
         return save(review, "bad-baseline.json");
       },
       "invalid baseline timeline"},
      {"no baseline at all",
       [&] {
         Review review = good;
         review.baseline_source.reset();
         return save(review, "no-baseline.json");
       },
       "<ok>"},
  };
  for (const auto& c : cases) {
    const auto result = load_review_for_source(engine_.context(), c.prepare());
    // An EXPECT lets the remaining cases run after a mismatch, and <ok> stands for a successful
    // load.
    EXPECT_EQ(result.ok() ? "<ok>" : result.error().single_line(), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace zuvo
