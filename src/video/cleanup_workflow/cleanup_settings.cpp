/*
 * Turns a speech-cleanup request into settings, filling in defaults and refusing values out of
 * range without opening a file. The checks run one after another and the first failure returns, so
 * a request with several faults hears only of the earliest: prompt, silence numbers, crossfade,
 * output name, then filler words. Fields that depend on the probed input, such as the crossfade
 * length in seconds, keep their defaults here and are filled in by run_cleanup.
 */
#include "video/cleanup_workflow/cleanup_settings.h"

#include <cmath>
#include <filesystem>

#include "base/error.h"
#include "base/text.h"
#include "video/audio_mix/mix_output.h"
#include "video/silence/silence_detection.h"
#include "video/transcript/word_keys.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr std::size_t kMaxPromptCharacters = 4000;
constexpr std::size_t kMaxFillerWords = 50;
constexpr std::size_t kMaxFillerKeyBytes = 32;
constexpr double kMinRetainedSilence = 0.1;
constexpr double kMaxRetainedSilence = 1.0;
constexpr std::uint8_t kMinCrossfadeFrames = 2;
constexpr std::uint8_t kMaxCrossfadeFrames = 4;

const std::vector<std::string>& default_filler_words() {
  static const std::vector<std::string> words = {"um", "umm", "uh", "erm", "ah"};
  return words;
}

}  // namespace

Result<std::set<std::string>> check_filler_words(const std::optional<std::vector<std::string>>& filler_words) {
  // An absent list takes the defaults, while a list that is present but empty is refused below.
  // Both branches are lvalues of one type, so no list is copied.
  const auto& words = filler_words ? *filler_words : default_filler_words();
  // Entries are counted before duplicates merge: 51 copies of "um" are refused although they would
  // give one key.
  if (words.empty() || words.size() > kMaxFillerWords)
    return refusal("filler_words must contain between 1 and 50 entries");
  std::set<std::string> keys;
  for (const auto& word : words) {
    // Emptiness and length are judged on the normalized key, so a word that normalizes to nothing
    // is refused.
    std::string key = normalize_word_key(word);
    if (key.empty() || key.size() > kMaxFillerKeyBytes)
      return refusal("every filler word must contain letters or numbers and be at most 32 characters");
    keys.insert(std::move(key));
  }
  return keys;
}

std::string default_cleanup_language(const std::optional<std::string>& language) {
  return language ? *language : std::string("en");
}

Result<CleanupSettings> check_cleanup_request(const CleanupSpeechArgs& args, bool defer_uncertain_fillers) {
  CleanupSettings settings;
  settings.edit_prompt = std::string(trim_unicode_whitespace(args.edit_prompt));
  // Counted in code points after trimming, so a prompt of whitespace alone counts 0 and is
  // refused.
  const std::size_t characters = utf8_code_points(settings.edit_prompt).size();
  if (characters == 0 || characters > kMaxPromptCharacters)
    return refusal("edit_prompt must contain between 1 and 4000 characters");

  settings.noise_db = args.noise_db.value_or(kDefaultCleanupNoiseDb);
  settings.minimum_silence_seconds = args.minimum_silence_seconds.value_or(kDefaultMinimumSilenceSeconds);
  settings.retained_silence_seconds = args.retained_silence_seconds.value_or(kDefaultRetainedSilenceSeconds);
  settings.crossfade_frames = args.crossfade_frames ? args.crossfade_frames->value : kDefaultCrossfadeFrames;
  ZUVO_TRY(check_silence_settings(settings.noise_db, settings.minimum_silence_seconds));
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(settings.retained_silence_seconds >= kMinRetainedSilence &&
        settings.retained_silence_seconds <= kMaxRetainedSilence))
    return refusal("retained_silence_seconds must be between 0.1 and 1.0");
  if (settings.crossfade_frames < kMinCrossfadeFrames || settings.crossfade_frames > kMaxCrossfadeFrames)
    return refusal("crossfade_frames must be between 2 and 4");

  ZUVO_TRY(check_output_name(args.output_name));
  settings.output_extension = ZUVO_TRY(mix_output_extension(args.output_name));
  settings.filler_keys = ZUVO_TRY(check_filler_words(args.filler_words));
  settings.language = default_cleanup_language(args.language);
  settings.defer_uncertain_fillers = defer_uncertain_fillers;
  return settings;
}

Result<std::string> cleanup_output_stem(std::string_view output_name) {
  const std::filesystem::path name{std::string(output_name)};
  // Only the last extension is dropped: "a.b.mov" gives "a.b".
  const std::string stem = name.stem().native();
  if (stem.empty() || !is_valid_utf8(stem)) return refusal("output_name must have a valid filename stem");
  return stem;
}

}  // namespace zuvo
