/*
 * Lays out workspaces for tests of the review child: source media, sound samples, a review
 * document and a presentation whose rows point into that review. Media come from the fixture cache
 * and are copied into the workspace first, because the review records the SHA-256 of the copy. The
 * review and its presentation carry the same hash, event ids and sample paths, so they have to be
 * built together. The tone-speech page also keeps its times, from which a later revision of the
 * same review is made.
 */
#include "support/review_child_media.h"

#include <stdexcept>

#include "base/json.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/tone_speech.h"
#include "video/audio_review/review_document.h"
#include "video/workspace/file_stamp.h"

namespace zuvo::testing {

namespace fs = std::filesystem;

namespace {

// Throwing ends a test's setup at once, before it goes on with a review that was not written.
void write_review_or_throw(const fs::path& path, const Review& review) {
  if (const auto saved = write_review_document(path, review); !saved.ok()) {
    throw std::runtime_error("cannot write the review: " + saved.error().single_line());
  }
}

}  // namespace

fs::path twelve_second_review_source() {
  return cached_fixture({"review-child-source-12s.mp4",
                         {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=12", "-f", "lavfi", "-i",
                          "sine=frequency=440:sample_rate=48000:duration=12", "-c:v", "libx264", "-preset",
                          "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"}});
}

fs::path review_source_sample(const std::string& name, const std::string& seconds, const std::string& codec) {
  // Making a sample makes the 12 s source too when that is not cached yet. The cache is asked by
  // `name`, so a different length or codec needs a name of its own.
  return cached_fixture({name, {"-i", twelve_second_review_source().string(), "-t", seconds, "-vn", "-c:a", codec}});
}

ReviewPageFiles lay_out_review_events(const fs::path& root, const std::vector<ReviewPageEvent>& events,
                                      const fs::path& sample, ReviewSampleFiles files) {
  const fs::path artifacts = root / ".marlet/artifacts";
  fs::create_directories(artifacts);
  copy_fixture_file(twelve_second_review_source(), root / "media", "talk.mp4");

  Review review;
  review.input_path = "media/talk.mp4";
  // Hashes the copy in the workspace, so it has to follow the copying above; the presentation
  // below repeats this value.
  review.source_sha256 = sha256_file(root / "media/talk.mp4").value();
  review.duration_seconds = 12;
  Json rows = Json::array();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    const std::string sample_name =
        files == ReviewSampleFiles::one_for_all ? "take-sample.wav" : "take-ev-" + number + ".wav";
    // With one_for_all only the first event copies the sample, and later events name that same
    // file. With no events nothing is copied, and the review and its rows stay empty.
    if (i == 0 || files == ReviewSampleFiles::one_per_event) copy_fixture_file(sample, artifacts, sample_name);
    const ReviewPageEvent& event = events[i];
    review.events.push_back(Event{"ev-" + number, Candidate{event.start_seconds, event.end_seconds, event.evidence},
                                  Decision::pending, ".marlet/artifacts/" + sample_name, event.sample_start_seconds});
    rows.push_back({{"id", "row-" + number},
                    {"event_id", "ev-" + number},
                    {"label", "Breath " + number},
                    {"sample_path", review.events.back().sample_path},
                    {"source_start_seconds", event.sample_start_seconds},
                    {"duration_seconds", 3},
                    {"locator_seconds", nullptr},
                    {"note", ""}});
  }
  write_review_or_throw(artifacts / "take.json", review);
  write_file(root / "review/take-presentation.json",
             Json{{"source_sha256", review.source_sha256}, {"rows", rows}}.dump());
  return {".marlet/artifacts/take.json", "review/take-presentation.json"};
}

ReviewPageFiles lay_out_review_page(const fs::path& root) {
  // The second row's 3 s context runs from 9 to 12 s and so ends exactly with the source. Both
  // rows get a copy of the same sample file.
  return lay_out_review_events(root, {{1, 1.5, "soft intake", 0}, {11, 11.5, "late breath", 9}},
                               review_source_sample("review-child-3s.wav", "3", "pcm_s16le"));
}

fs::path stereo_audition_sample() {
  return cached_fixture({"review-child-3s-stereo-s24.wav",
                         {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2",
                          "-c:a", "pcm_s24le"}});
}

namespace {

// Shared by the first review and its revision, so both describe the same event, source and sample.
// It hashes media/talk.mov, which must already be in `root`.
Review tone_speech_review(const fs::path& root, const ToneSpeechReviewPage& page) {
  Review review;
  review.input_path = "media/talk.mov";
  review.source_sha256 = sha256_file(root / "media/talk.mov").value();
  review.duration_seconds = 5.5;
  review.events = {Event{"ev-1",
                         Candidate{page.selection_start_seconds, page.selection_end_seconds, "long pause"},
                         Decision::pending, ".marlet/artifacts/speech-ev-1.wav", page.sample_start_seconds}};
  return review;
}

}  // namespace

ToneSpeechReviewPage lay_out_tone_speech_review_page(const fs::path& root) {
  const fs::path artifacts = root / ".marlet/artifacts";
  fs::create_directories(artifacts);
  copy_fixture_file(tone_speech_fixture(ToneSpeech::mov_pcm), root / "media", "talk.mov");
  copy_fixture_file(review_source_sample("review-child-3s.wav", "3", "pcm_s16le"), artifacts, "speech-ev-1.wav");

  // The pause is looked up in the script instead of being written down as numbers, so it follows
  // changes to the script's timing. It lasts from the end of "video." to the start of the next
  // word.
  double pause_start = 0;
  double pause_end = 0;
  const auto words = scripted_words(tone_script());
  // Stops one word early because each step reads the next word too; written as i + 1 < size, it
  // also holds for an empty list.
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (words[i].text == "video.") {
      pause_start = words[i].end_seconds;
      pause_end = words[i + 1].start_seconds;
    }
  }
  // Also catches a script without "video.": both times are then still 0. A pause of at least 1 s
  // leaves at least 0.4 s selected after the margins below.
  if (pause_end - pause_start < 1) throw std::logic_error("the tone script lost its pause after \"video.\"");
  ToneSpeechReviewPage page;
  // With a 1.2 s pause the selection is its middle 0.6 s, which lies from 0.8 to 1.4 s in the 3 s
  // sample.
  page.sample_start_seconds = pause_start - 0.5;
  page.selection_start_seconds = pause_start + 0.3;
  page.selection_end_seconds = pause_end - 0.3;

  const Review review = tone_speech_review(root, page);
  write_review_or_throw(artifacts / "speech.json", review);
  const Json rows = Json::array({{{"id", "row-1"},
                                  {"event_id", "ev-1"},
                                  {"label", "Pause 1"},
                                  {"sample_path", review.events[0].sample_path},
                                  {"source_start_seconds", page.sample_start_seconds},
                                  {"duration_seconds", 3},
                                  {"locator_seconds", nullptr},
                                  {"note", ""}}});
  write_file(root / "review/speech-presentation.json",
             Json{{"source_sha256", review.source_sha256}, {"rows", rows}}.dump());
  page.files = {".marlet/artifacts/speech.json", "review/speech-presentation.json"};
  return page;
}

std::string save_tone_speech_revision(const fs::path& root, const ToneSpeechReviewPage& page, const std::string& name) {
  // Starts from the same review as the page's, then adds what a submission brings: the parent, the
  // listener's answer and the intent to remove. The page must already be laid out in `root`, since
  // its media is hashed again and its review is named as the parent.
  Review revision = tone_speech_review(root, page);
  revision.parent_review = page.files.review_path;
  revision.user_response = "remove the pause";
  // The ids, label and sample start repeat those of the presentation's one row. The selection
  // stays on the source clock, like the event's own times.
  revision.removal_intents = {RemovalIntent{
      "row-1", "ev-1", "Pause 1", true, "needs_boundary_validation", revision.events[0].sample_path,
      page.sample_start_seconds, std::nullopt,
      SelectedRange{page.selection_start_seconds, page.selection_end_seconds, 3}}};
  write_review_or_throw(root / ".marlet/artifacts" / name, revision);
  return ".marlet/artifacts/" + name;
}

}  // namespace zuvo::testing
