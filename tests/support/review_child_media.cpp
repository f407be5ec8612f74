#include "support/review_child_media.h"

#include <stdexcept>

#include "base/json.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "video/audio_review/review_document.h"
#include "video/file_stamp.h"

namespace zuvo::testing {

namespace fs = std::filesystem;

fs::path twelve_second_review_source() {
  return cached_fixture({"review-child-source-12s.mp4",
                         {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=12", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=12", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}});
}

fs::path review_source_sample(const std::string& name, const std::string& seconds, const std::string& codec) {
  return cached_fixture({name, {"-i", twelve_second_review_source().string(), "-t", seconds, "-vn", "-c:a", codec}});
}

ReviewPageFiles lay_out_review_page(const fs::path& root) {
  const fs::path artifacts = root / ".marlet/artifacts";
  fs::create_directories(artifacts);
  copy_fixture_file(twelve_second_review_source(), root / "media", "talk.mp4");
  copy_fixture_file(review_source_sample("review-child-3s.wav", "3", "pcm_s16le"), artifacts, "take-ev-1.wav");
  copy_fixture_file(review_source_sample("review-child-3s.wav", "3", "pcm_s16le"), artifacts, "take-ev-2.wav");

  Review review;
  review.input_path = "media/talk.mp4";
  review.source_sha256 = sha256_file(root / "media/talk.mp4").value();
  review.duration_seconds = 12;
  review.events = {
      Event{"ev-1", Candidate{1, 1.5, "soft intake"}, Decision::pending, ".marlet/artifacts/take-ev-1.wav", 0},
      Event{"ev-2", Candidate{11, 11.5, "late breath"}, Decision::pending, ".marlet/artifacts/take-ev-2.wav", 9}};
  if (const auto saved = write_review_document(artifacts / "take.json", review); !saved.ok()) {
    throw std::runtime_error("cannot write the review: " + saved.error().single_line());
  }
  Json rows = Json::array();
  for (const auto& event : review.events) {
    const std::string number = event.id.substr(3);
    rows.push_back({{"id", "row-" + number},
                    {"event_id", event.id},
                    {"label", "Breath " + number},
                    {"sample_path", event.sample_path},
                    {"source_start_seconds", event.sample_source_start_seconds},
                    {"duration_seconds", 3},
                    {"locator_seconds", nullptr},
                    {"note", ""}});
  }
  write_file(root / "review/take-presentation.json",
             Json{{"source_sha256", review.source_sha256}, {"rows", rows}}.dump());
  return {".marlet/artifacts/take.json", "review/take-presentation.json"};
}

}  // namespace zuvo::testing
