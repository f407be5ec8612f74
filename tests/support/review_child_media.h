// Media and files for the review child: a 12 s source, samples cut from its sound, and a
// workspace laid out with a review of it (real SHA-256) and a presentation of its rows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zuvo::testing {

// 12 s of testsrc2 with a 440 Hz tone, H.264 and AAC.
std::filesystem::path twelve_second_review_source();

// The first `seconds` of the source's sound encoded by `codec`, cached as `name`.
std::filesystem::path review_source_sample(const std::string& name, const std::string& seconds,
                                           const std::string& codec);

struct ReviewPageFiles {
  // Workspace-relative, as the review child takes them.
  std::string review_path;
  std::string presentation_path;
};

// One pending event of a laid-out review and the 3 s sample context of its row.
struct ReviewPageEvent {
  double start_seconds = 0;
  double end_seconds = 0;
  std::string evidence;
  double sample_start_seconds = 0;
};

enum class ReviewSampleFiles { one_per_event, one_for_all };

// In `root`: media/talk.mp4 (the 12 s source), the review ".marlet/artifacts/take.json" of
// one pending event "ev-N" for each of `events` (N from 1), each with a copy of `sample` as
// its own ".marlet/artifacts/take-ev-N.wav" (or all of them naming the one copy
// ".marlet/artifacts/take-sample.wav"), and "review/take-presentation.json" with a row
// "row-N" labelled "Breath N" for each event.
ReviewPageFiles lay_out_review_events(const std::filesystem::path& root, const std::vector<ReviewPageEvent>& events,
                                      const std::filesystem::path& sample,
                                      ReviewSampleFiles files = ReviewSampleFiles::one_per_event);

// lay_out_review_events with two events, "ev-1" (1 to 1.5 s) and "ev-2" (11 to 11.5 s),
// and 3 s of the source's sound as 16-bit WAV for each.
ReviewPageFiles lay_out_review_page(const std::filesystem::path& root);

// 3 s of a 440 Hz tone as the engine cuts audition samples from a stereo 48 kHz source:
// 24-bit PCM WAV, 864,000 bytes of sound.
std::filesystem::path stereo_audition_sample();

// A review of tone speech, which the cut's audio checks can prove: the files and where
// the one row's sample starts and what a listener selects in it.
struct ToneSpeechReviewPage {
  ReviewPageFiles files;
  double sample_start_seconds = 0;
  // The middle of the 1.2 s pause after "video.", on the source clock.
  double selection_start_seconds = 0;
  double selection_end_seconds = 0;
};

// In `root`: media/talk.mov (the 5.5 s tone-speech clip, PCM in MOV), the review
// ".marlet/artifacts/speech.json" of one pending event "ev-1" in the pause after "video.",
// a 3 s WAV sample starting 0.5 s before the pause, and "review/speech-presentation.json"
// with its row "row-1".
ToneSpeechReviewPage lay_out_tone_speech_review_page(const std::filesystem::path& root);

// The revision a submission of `page` saves with row-1 ticked over the selection, as
// `name` in the artifacts folder; its workspace-relative path.
std::string save_tone_speech_revision(const std::filesystem::path& root, const ToneSpeechReviewPage& page,
                                      const std::string& name);

}  // namespace zuvo::testing
