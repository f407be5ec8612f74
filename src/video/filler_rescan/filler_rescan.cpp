/*
 * Cuts the source's samples into overlapping contexts, transcribes each with the filler profile
 * and works out which fillers the earlier passes missed. Each context is written as a WAV,
 * transcribed, filtered by context_rescan_words and moved to the source clock before the next one
 * starts. Once all are heard, merge_added_fillers compares the finds with the primed and ordinary
 * words, and the outcome carries both the added words and a JSON report. A source too short for
 * contexts still goes through the merge, so ordinary-only fillers are added there too. The first
 * failed write or transcription ends the run.
 */
#include "video/filler_rescan/filler_rescan.h"

#include <algorithm>
#include <cmath>

#include "base/total_order.h"
#include "video/child_runs/diagnostic_line.h"
#include "video/engine/engine_context.h"
#include "video/inhale_detection/pcm_wav.h"
#include "video/transcript/whisper_transcription.h"
#include "video/transcript/word_keys.h"
#include "video/workspace/artifact_reservation.h"
#include "video/workspace/workspace_paths.h"

namespace zuvo {
namespace {

constexpr double kRescanEdgeSeconds = 0.5;
constexpr double kSameFillerGap = 0.15;
constexpr double kSameFillerCentres = 0.3;

// A missing or non-finite confidence fails, as does one above 1.
bool rescan_confidence(const std::optional<double>& confidence) {
  return confidence && std::isfinite(*confidence) && *confidence >= 0.2 && *confidence <= 1.0;
}

bool same_as_any(const TranscriptWord& word, std::span<const TranscriptWord> others) {
  return std::any_of(others.begin(), others.end(), [&](const auto& other) { return same_filler(word, other); });
}

// The context's samples as a new artifact, created exclusively; gives its display path.
Result<std::string> write_rescan_wav(const EngineContext& context, const std::string& name,
                                     std::span<const std::int16_t> samples) {
  auto reservation = ZUVO_TRY(reserve_artifact(context, name, "wav"));
  ZUVO_TRY(write_pcm_wav(reservation.path(), samples, PcmWavTarget::new_artifact));
  // Reached only after the WAV was written: a failed write returns above, before the reservation
  // is marked or kept.
  reservation.mark_created();
  reservation.keep();
  return workspace_display_path(context.workspace_root, reservation.path());
}

Json rescan_word_value(const RescanWord& found) {
  return Json::array({found.context, transcript_word_to_value(found.word)});
}

Task<Result<FillerRescan>> filler_rescan_run(EngineContext context,
                                             std::shared_ptr<const std::vector<std::int16_t>> samples,
                                             std::string stem, std::vector<TranscriptWord> primed_words,
                                             std::vector<TranscriptWord> ordinary_words) {
  // The span only views the samples; the shared pointer held in this coroutine's frame keeps them
  // alive across every co_await below.
  const std::span<const std::int16_t> all(*samples);
  const auto contexts = rescan_contexts(all.size());
  Json windows = Json::array();
  std::vector<RescanWord> found;
  for (const auto& rescan : contexts) {
    const std::string name = stem + "-rescan-" + std::to_string(rescan.index);
    const auto piece = all.subspan(rescan.first_sample, rescan.end_sample - rescan.first_sample);
    const std::string wav_path = ZUVO_CO_TRY(write_rescan_wav(context, name + ".wav", piece));
    TranscriptionRequest request{wav_path, "en", name + ".json", false, TranscriptionProfile::filler_detection};
    auto transcribing = transcribe_with_whisper(context, request);
    auto transcribed = co_await std::move(transcribing);
    const TranscriptResult transcript = ZUVO_CO_TRY(std::move(transcribed));
    // The whole source's sample count goes along so the edge rule can tell a context that ends
    // with the source from one cut off in the middle.
    auto words = context_rescan_words(rescan, all.size(), transcript.words);
    found.insert(found.end(), words.begin(), words.end());
    // Sample positions become seconds on the source clock: context 1 starts at sample 128000,
    // which is 8 s into the source.
    windows.push_back({{"duration_seconds", static_cast<double>(piece.size()) / kSpeechSampleRate},
                       {"offset_seconds", static_cast<double>(rescan.first_sample) / kSpeechSampleRate},
                       {"transcript_path", transcript.output_path}});
    write_diagnostic_line("Zuvo filler rescan: " + std::to_string(rescan.index + 1) + "/" +
                          std::to_string(contexts.size()) + " contexts");
  }
  FillerRescan outcome;
  outcome.added = merge_added_fillers(primed_words, ordinary_words, found,
                                      static_cast<double>(all.size()) / kSpeechSampleRate);
  // The report lists every word that passed the edge rule, including those the merge turned down,
  // so the two lists can be compared.
  Json candidates = Json::array();
  for (const auto& word : found) candidates.push_back(rescan_word_value(word));
  Json added = Json::array();
  for (const auto& word : outcome.added) added.push_back(transcript_word_to_value(word));
  outcome.report = {{"added", std::move(added)},
                    {"local_candidates", std::move(candidates)},
                    {"policy", kRescanPolicy},
                    {"version", 1},
                    {"windows", std::move(windows)}};
  co_return outcome;
}

}  // namespace

std::vector<RescanContext> rescan_contexts(std::size_t sample_count) {
  std::vector<RescanContext> contexts;
  if (sample_count <= kRescanContextSamples) return contexts;
  for (std::size_t k = 0;; ++k) {
    const std::size_t first = kRescanContextStep * k;
    // 400000 samples give [0, 256000), [128000, 384000) and [256000, 400000). A fourth would start
    // at 384000, where 384000 + 128000 is past the end, and its samples are already in the third.
    // The last context always reaches the end of the source and holds more than 128000 samples.
    if (k > 0 && first + kRescanContextStep >= sample_count) break;
    contexts.push_back({first, std::min(sample_count, first + kRescanContextSamples), k});
  }
  return contexts;
}

bool same_filler(const TranscriptWord& a, const TranscriptWord& b) {
  const bool overlap = a.start_seconds < b.end_seconds && b.start_seconds < a.end_seconds;
  // Negative when the words overlap, otherwise the silence between them: 1.0-1.2 and 1.3-1.5 give
  // 0.1, the same filler.
  const double gap = std::max(a.start_seconds, b.start_seconds) - std::min(a.end_seconds, b.end_seconds);
  // The centre rule joins very short words that the gap rule leaves apart: 1.00-1.06 and 1.25-1.31
  // are 0.19 s apart, but their centres only 0.25 s.
  const double centres = std::abs((a.start_seconds + a.end_seconds - b.start_seconds - b.end_seconds) / 2);
  return overlap || gap <= kSameFillerGap || centres < kSameFillerCentres;
}

bool usable_filler_word(const TranscriptWord& word, double duration_seconds) {
  // With both ends finite, the lower limit on the length also refuses words whose end is not after
  // their start.
  const double length = word.end_seconds - word.start_seconds;
  return is_filler_word(word.normalized) && std::isfinite(word.start_seconds) && word.start_seconds >= 0 &&
         std::isfinite(word.end_seconds) && word.end_seconds <= duration_seconds && length >= 0.06 && length <= 2 &&
         rescan_confidence(word.confidence);
}

std::vector<RescanWord> context_rescan_words(const RescanContext& context, std::size_t sample_count,
                                             std::span<const TranscriptWord> context_words) {
  const double offset = static_cast<double>(context.first_sample) / kSpeechSampleRate;
  const double duration = static_cast<double>(context.end_sample - context.first_sample) / kSpeechSampleRate;
  std::vector<RescanWord> words;
  for (const auto& word : context_words) {
    // Word times are still relative to the context here, so they are checked against its own
    // length and shifted only afterwards.
    if (!usable_filler_word(word, duration)) continue;
    // A word this close to a cut may be clipped speech. Dropping it loses little, since the
    // neighbouring context holds the same moment well inside: 8.2 s is at the edge of context 1
    // but in the middle of context 0. The real start and end of the source have no such neighbour
    // and are exempt.
    if (word.start_seconds < kRescanEdgeSeconds && context.first_sample != 0) continue;
    if (word.end_seconds > duration - kRescanEdgeSeconds && context.end_sample != sample_count) continue;
    RescanWord moved{context.index, word};
    // In context 1, a word at 2.0-2.3 s becomes 10.0-10.3 s. The context index in the id keeps
    // equal ids from different contexts apart.
    moved.word.start_seconds += offset;
    moved.word.end_seconds += offset;
    moved.word.id = "rescan-" + std::to_string(context.index) + "-" + word.id;
    words.push_back(std::move(moved));
  }
  return words;
}

std::vector<TranscriptWord> merge_added_fillers(std::span<const TranscriptWord> primed_words,
                                                std::span<const TranscriptWord> ordinary_words,
                                                std::span<const RescanWord> rescan_words,
                                                double sample_duration_seconds) {
  const auto usable = [&](const TranscriptWord& word) { return usable_filler_word(word, sample_duration_seconds); };
  // The usable primed words serve only for comparison and are not returned. An unusable primed
  // word is left out, so it cannot block a better hearing of the same sound.
  std::vector<TranscriptWord> base;
  std::copy_if(primed_words.begin(), primed_words.end(), std::back_inserter(base), usable);
  std::vector<TranscriptWord> added;
  const auto add_when_new = [&](const TranscriptWord& word) {
    if (!same_as_any(word, base) && !same_as_any(word, added)) added.push_back(word);
  };
  // One hearing in the ordinary pass is enough. These words go first, so a rescan word for the
  // same filler is then dropped as a duplicate.
  for (const auto& word : ordinary_words) {
    if (usable(word)) add_when_new(word);
  }
  for (const auto& found : rescan_words) {
    if (!usable(found.word)) continue;
    // A rescan word needs a usable match from a different context; two hearings within one context
    // do not count. With 10.0-10.3 from context 0 and 10.1-10.4 from context 1 both agree, but
    // only the first is added, because the second then matches a word in `added`.
    const bool agreed = std::any_of(rescan_words.begin(), rescan_words.end(), [&](const RescanWord& other) {
      return other.context != found.context && usable(other.word) && same_filler(found.word, other.word);
    });
    if (agreed) add_when_new(found.word);
  }
  // Ordinary words were added ahead of all rescan words, so the list is not yet in time order.
  std::stable_sort(added.begin(), added.end(), [](const TranscriptWord& a, const TranscriptWord& b) {
    return total_order_less(a.start_seconds, b.start_seconds);
  });
  return added;
}

Task<Result<FillerRescan>> run_filler_rescan(const EngineContext& context,
                                             std::shared_ptr<const std::vector<std::int16_t>> samples,
                                             std::string stem, std::vector<TranscriptWord> primed_words,
                                             std::vector<TranscriptWord> ordinary_words) {
  return filler_rescan_run(context, std::move(samples), std::move(stem), std::move(primed_words),
                           std::move(ordinary_words));
}

}  // namespace zuvo
