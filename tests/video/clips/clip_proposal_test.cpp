// Clip proposals: boundaries, windows, ranking and selection as tables over small
// transcripts, then the operation over a real clip and its saved plan file.
#include <cmath>

#include <gtest/gtest.h>

#include "base/text.h"
#include "support/artifact_listing.h"
#include "support/float_limits.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/clips/clip_plan.h"
#include "video/clips/clip_proposal.h"
#include "video/transcript/transcript.h"
#include "video/workspace/source_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// One word of a test transcript, with times in seconds from the start of the source. It has no id
// because proposal_words numbers the words by position.
struct Spoken {
  std::string text;
  double start_seconds;
  double end_seconds;
};

std::vector<TranscriptWord> proposal_words(const std::vector<Spoken>& spoken) {
  std::vector<TranscriptWord> words;
  for (const auto& s : spoken) {
    TranscriptWord word;
    // The id is made before the word is appended, hence the + 1: the first word is w000001. Clip
    // ids use the same one-based positions, so clip-2-5 runs from w000002 to w000005.
    word.id = transcript_word_id(words.size() + 1);
    word.text = s.text;
    word.start_seconds = s.start_seconds;
    word.end_seconds = s.end_seconds;
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<std::string> candidate_ids(const std::vector<ClipCandidate>& candidates) {
  std::vector<std::string> ids;
  for (const auto& candidate : candidates) ids.push_back(candidate.id);
  return ids;
}

// Windows ranked as the operation ranks them.
std::vector<ClipCandidate> ranked_windows(const std::vector<Spoken>& spoken, double min_seconds, double max_seconds,
                                          const std::vector<std::string>& terms = {}) {
  // Words give boundaries, each window runs from one boundary to a later one, and the terms are
  // lower-cased before they are matched. Ranking must get the same minimum and maximum as the
  // windows, since the middle length comes from them.
  const auto words = proposal_words(spoken);
  auto windows = clip_windows(words, clip_boundaries(words), min_seconds, max_seconds, lowered_topic_terms(terms));
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded here and
  // an empty list returned. Callers that take at(0) then throw instead of reading a missing
  // element.
  EXPECT_TRUE(windows.ok()) << windows.error().single_line();
  if (!windows.ok()) return {};
  rank_clip_candidates(*windows, min_seconds, max_seconds);
  return std::move(windows).value();
}

// A boundary is the number of words before it, so 0 and the word count are in every list. In the
// last case the gap from 1 to 1.81 s adds a 1 between the 0 and the 2.
TEST(ClipBoundariesTest, SentenceEndsAndPausesLongerThanPointEight) {
  const struct {
    const char* name;
    std::vector<Spoken> spoken;
    std::vector<std::size_t> boundaries;
  } cases[] = {
      {"one sentence without pauses", {{"we", 0, 0.5}, {"cut", 0.6, 1}, {"it", 1.1, 1.5}}, {0, 3}},
      {"a question mark right before the next word", {{"Why?", 0, 0.5}, {"Because", 0.5, 1}}, {0, 1, 2}},
      {"! and a final . of an ellipsis", {{"Stop!", 0, 0.5}, {"wait...", 0.6, 1}, {"go", 1.1, 1.5}}, {0, 1, 2, 3}},
      {"a stop inside the word is no end", {{"U.S", 0, 0.5}, {"now", 0.6, 1}}, {0, 2}},
      {"a pause of exactly 0.8 s is none", {{"one", 0, 1}, {"two", 1.8, 2}}, {0, 2}},
      {"a pause of 0.81 s is one", {{"one", 0, 1}, {"two", 1.81, 2}}, {0, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(clip_boundaries(proposal_words(c.spoken)), c.boundaries) << c.name;
}

TEST(ClipWindowsTest, TheOnlyWindowOfOneSentenceFitsOnlyWithinTheDurations) {
  // The gaps of 0.2 s are too short to be pauses and no word ends a sentence, so the boundaries
  // are 0 and 3 and there is one window. It lasts from the first word's start to the last word's
  // end, 3 s with the gaps included.
  const std::vector<Spoken> spoken = {{"we", 0, 1}, {"cut", 1.2, 2}, {"it", 2.2, 3}};
  EXPECT_EQ(candidate_ids(ranked_windows(spoken, 1, 3)), std::vector<std::string>{"clip-1-3"});
  EXPECT_EQ(candidate_ids(ranked_windows(spoken, 3, 3)), std::vector<std::string>{"clip-1-3"});  // exactly min and max
  EXPECT_TRUE(ranked_windows(spoken, 1, 2.9).empty());
  EXPECT_TRUE(ranked_windows(spoken, 3.1, 4).empty());

  // Plain auto copies the candidate, which matters because the vector it comes from is gone at the
  // end of this statement.
  const auto only = ranked_windows(spoken, 1, 3).at(0);
  EXPECT_EQ(only.first_word_id, "w000001");
  EXPECT_EQ(only.last_word_id, "w000003");
  EXPECT_EQ(only.range.start_seconds, 0);
  EXPECT_EQ(only.range.end_seconds, 3);
  EXPECT_EQ(only.transcript_excerpt, "we cut it");
  EXPECT_EQ(only.topic_matches.value, 0u);
}

// The sentences follow each other without a gap, but joining even the two shortest gives 25 s,
// over the maximum of 20. Each sentence is therefore a window of its own and no longer window
// disturbs the order.
TEST(ClipRankingTest, CloserToTheMiddleLengthThenEarlierStart) {
  // With min 10 and max 20 the middle is 15: windows of 12, 13 and 17 s, each one sentence.
  const std::vector<Spoken> spoken = {{"Twelve.", 0, 12}, {"Thirteen.", 12, 25}, {"Seventeen.", 25, 42}};
  // 13 and 17 tie at 2 s from the middle and the earlier start ranks first; 12 (3 s off) comes last.
  EXPECT_EQ(candidate_ids(ranked_windows(spoken, 10, 20)),
            (std::vector<std::string>{"clip-2-2", "clip-3-3", "clip-1-1"}));
  // Without the 13 s window, 17 s still ranks before 12 s although it starts later.
  const std::vector<Spoken> two = {{"Twelve.", 0, 12}, {"Seventeen.", 12, 29}};
  EXPECT_EQ(candidate_ids(ranked_windows(two, 10, 20)), (std::vector<std::string>{"clip-2-2", "clip-1-1"}));
  // Topic matches come before closeness.
  EXPECT_EQ(candidate_ids(ranked_windows(spoken, 10, 20, {"twelve"})),
            (std::vector<std::string>{"clip-1-1", "clip-2-2", "clip-3-3"}));
}

TEST(ClipRankingTest, EqualCandidatesKeepTheirGenerationOrder) {
  // All three share one range and the default number of topic matches, so nothing in the ranking
  // separates them and the order they came in must survive the sort.
  std::vector<ClipCandidate> candidates(3);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    candidates[i].id = "c" + std::to_string(i);
    candidates[i].range = {1, 3};
  }
  rank_clip_candidates(candidates, 1, 3);
  EXPECT_EQ(candidate_ids(candidates), (std::vector<std::string>{"c0", "c1", "c2"}));
}

TEST(ClipTopicTermsTest, LowerCasedWholeBlankDroppedRepeatsCounted) {
  // Six terms leave four: the two blank ones go, while the repeated "ai" stays twice and " ai "
  // keeps its spaces.
  EXPECT_EQ(lowered_topic_terms({"AI", "ai", " ai ", " \t", "", "Cats"}),
            (std::vector<std::string>{"ai", "ai", " ai ", "cats"}));

  // The words are laid end to end, 0.5 s each, with no pause or sentence end, so the whole excerpt
  // is the single window. The minimum is set to that full length, 1.5 s for three words. It may be
  // as low as 0.5 s here because the limits on the numbers belong to the operation, not to
  // clip_windows.
  const auto matches = [](const std::string& excerpt, const std::vector<std::string>& terms) {
    std::vector<Spoken> spoken;
    double at = 0;
    for (const auto word : split_unicode_whitespace(excerpt)) {
      spoken.push_back({std::string(word), at, at + 0.5});
      at += 0.5;
    }
    return ranked_windows(spoken, 0.5 * static_cast<double>(spoken.size()), 600, terms).at(0).topic_matches.value;
  };
  // Each entry of the term list adds one if it occurs anywhere in the excerpt, however often it
  // occurs. Lower-casing must go beyond ASCII for the accented case. Take care when editing those
  // literals: a hex escape swallows any hex digit right after it, so a letter from a to f cannot
  // follow directly.
  const struct {
    const char* excerpt;
    std::vector<std::string> terms;
    std::size_t matches;
  } cases[] = {
      {"Ai loves Ai", {"AI", "ai"}, 2},    // both spellings count; two occurrences count once each
      {"Ai loves Ai", {"ai", "ai"}, 2},    // a term given twice counts twice
      {"Ai loves Ai", {" ai "}, 0},        // the spaces must be there
      {"so Ai said", {" ai "}, 1},
      {"Two cats", {"  ", "Cats"}, 1},     // the blank term is dropped
      {"\xC3\x89T\xC3\x89 here", {"\xC3\xA9t\xC3\xA9"}, 1},  // ÉTÉ found by été
      {"nothing", {}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(c.excerpt, c.terms), c.matches) << c.excerpt;
}

TEST(ClipSelectionTest, OverlappingLosersAreDroppedTouchingRangesAreNot) {
  // Only the id and range are filled in, since selection works on the order of the list and on
  // overlaps; ranking has already been done.
  const auto candidate = [](const char* id, double start, double end) {
    ClipCandidate out;
    out.id = id;
    out.range = {start, end};
    return out;
  };
  const std::vector<ClipCandidate> ranked = {candidate("a", 0, 5), candidate("b", 3, 8), candidate("c", 5, 10),
                                             candidate("d", 8, 12)};
  // b overlaps a and is dropped for good; c only touches a; d overlaps c.
  EXPECT_EQ(candidate_ids(select_clip_candidates(ranked, 3)), (std::vector<std::string>{"a", "c"}));
  // With a limit of one, selection stops after the best candidate, although c would also fit
  // beside it.
  EXPECT_EQ(candidate_ids(select_clip_candidates(ranked, 1)), std::vector<std::string>{"a"});
  EXPECT_TRUE(select_clip_candidates({}, 3).empty());
}

TEST(ClipWindowsTest, TenThousandWindowsAreAcceptedTheNextFails) {
  // Every word ends a sentence, so n words have n + 1 boundaries and n(n + 1)/2 possible windows,
  // about 50 million for 10,000 words. Those that miss the duration limits must not count towards
  // the cap. Whole-number times make each word last exactly 1 s without rounding.
  const auto one_second_sentences = [](std::size_t n) {
    std::vector<TranscriptWord> words;
    for (std::size_t i = 0; i < n; ++i) {
      TranscriptWord word;
      word.id = transcript_word_id(i + 1);
      word.text = "x.";
      word.start_seconds = static_cast<double>(i);
      word.end_seconds = static_cast<double>(i + 1);
      words.push_back(std::move(word));
    }
    return words;
  };
  // Only the one-word windows last exactly 1 s: one window per word.
  const auto accepted = one_second_sentences(10000);
  const auto windows = clip_windows(accepted, clip_boundaries(accepted), 1, 1, {});
  ASSERT_TRUE(windows.ok()) << windows.error().single_line();
  EXPECT_EQ(windows->size(), 10000u);
  // One word more gives 10,001 fitting windows, and the call fails as a whole instead of returning
  // the first 10,000.
  const auto refused = one_second_sentences(10001);
  const auto too_many = clip_windows(refused, clip_boundaries(refused), 1, 1, {});
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().single_line(), kTooManyClipWindows);
}

class ProposeClipsTest : public ::testing::Test {
 protected:
  // The media is a real file because a proposal compares the transcript with the source's length
  // and stamps the source.
  ProposeClipsTest() {
    testing::copy_media_fixture(testing::Media::video_with_audio, workspace_.path("clips"), "talk.mp4");
  }

  // A standard transcript of clips/talk.mp4 (2 s) saved as `name` in the workspace.
  void save_transcript(const std::string& name, const std::vector<Spoken>& spoken) {
    // Every saved transcript names the same source, whatever its own file name, so a test can pair
    // the clip with words that do not fit it.
    TranscriptResult transcript;
    transcript.timing_method = TimingMethod::whisper_token_timestamps;
    transcript.input_path = "clips/talk.mp4";
    transcript.output_path = name;
    transcript.language = "en";
    transcript.words = proposal_words(spoken);
    transcript.word_count = transcript.words.size();
    // The text and the word count are derived from the words, so the three always agree. The first
    // word gets no leading space: talk_ becomes "Hello. AI works today? Yes".
    for (const auto& word : transcript.words) transcript.text += (transcript.text.empty() ? "" : " ") + word.text;
    workspace_.write(name, transcript_to_pretty_json(transcript));
  }

  // A request that is accepted as it stands for talk.json. The spaces around the prompt are
  // deliberate, as one test checks that they are recorded. A test that saves several plans must
  // change output_name each time, because a taken name is refused.
  ProposeClipsArgs args(std::size_t count, double min_seconds, double max_seconds) const {
    ProposeClipsArgs out;
    out.transcript_path = "talk.json";
    out.creative_prompt = "  Short clips about AI  ";
    out.count = count;
    out.min_seconds = min_seconds;
    out.max_seconds = max_seconds;
    out.output_name = "plan.json";
    return out;
  }

  Result<Json> propose(ProposeClipsArgs request) {
    return engine_.run(propose_clips(engine_.context(), std::move(request)));
  }

  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }

  testing::TempWorkspace workspace_;
  // Needs the workspace root, so it must stay declared after workspace_.
  testing::TestEngine engine_{workspace_.root()};
  // The gaps are all 0.1 s, so only the sentence ends count and the boundaries are 0, 1, 4 and 5.
  // The last word ends at 1.9 s, inside the 2 s source.
  const std::vector<Spoken> talk_ = {
      {"Hello.", 0.1, 0.4}, {"AI", 0.5, 0.8}, {"works", 0.9, 1.2}, {"today?", 1.3, 1.6}, {"Yes", 1.7, 1.9}};
};

TEST_F(ProposeClipsTest, ThePlanFileListsItsKeysInByteOrderAndReadsBack) {
  save_transcript("talk.json", talk_);
  auto request = args(3, 1, 2);
  // The term decides the winner. By length alone window 1-4 would come first, as its 1.5 s is
  // exactly the middle of 1 and 2; only 1-5 and 2-5 contain "Yes", and 2-5 is the closer of those.
  // The capitals also show that case does not matter.
  request.topic_terms = {"YES"};
  const auto plan = propose(request);
  ASSERT_TRUE(plan.ok()) << plan.error().single_line();
  const std::string text = testing::read_file(artifacts() / "plan.json");
  EXPECT_EQ(text, to_pretty_json(*plan));

  // OrderedJson keeps keys in the order the text has them, so this checks the order written to the
  // file and not one made by parsing.
  const auto keys = [](const OrderedJson& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
  };
  const OrderedJson file = OrderedJson::parse(text);
  EXPECT_EQ(keys(file), (std::vector<std::string>{"candidates", "creative_prompt", "input_path", "limitations",
                                                   "max_seconds", "min_seconds", "plan_path", "requested_count",
                                                   "requires_user_approval", "source_stamp", "transcript_path"}));
  // Windows 1-4 (1.5 s), 1-5 (1.8 s), 2-4 (1.1 s), 2-5 (1.4 s); "Yes" puts 2-5 (0.1 s off the middle) first,
  // and the three others overlap it: fewer than the three asked for, and no error.
  ASSERT_EQ(file["candidates"].size(), 1u);
  const OrderedJson& candidate = file["candidates"][0];
  EXPECT_EQ(keys(candidate), (std::vector<std::string>{"first_word_id", "id", "last_word_id", "range",
                                                        "topic_matches", "transcript_excerpt"}));
  EXPECT_EQ(keys(candidate["range"]), (std::vector<std::string>{"end_seconds", "start_seconds"}));
  EXPECT_EQ(candidate["id"], "clip-2-5");
  EXPECT_EQ(candidate["transcript_excerpt"], "AI works today? Yes");
  EXPECT_EQ(candidate["topic_matches"], 1);
  EXPECT_EQ(file["plan_path"], ".marlet/artifacts/plan.json");
  EXPECT_EQ(file["creative_prompt"], "  Short clips about AI  ");  // recorded, not trimmed
  EXPECT_EQ(file["input_path"], "clips/talk.mp4");
  EXPECT_EQ(file["requested_count"], 3);
  EXPECT_EQ(file["requires_user_approval"], true);
  EXPECT_EQ(file["limitations"], kClipPlanLimitations);
  EXPECT_EQ(file["source_stamp"], *compute_source_stamp(workspace_.path("clips/talk.mp4")));

  // plan_path is not among the fields the reader returns, so it has to be passed again to rebuild
  // the same document.
  const auto read = read_clip_plan(artifacts() / "plan.json");
  ASSERT_TRUE(read.ok()) << read.error().single_line();
  EXPECT_EQ(clip_plan_value(*read, ".marlet/artifacts/plan.json"), *plan);
}

TEST_F(ProposeClipsTest, RefusalsComeInOrderAndLeaveTheWorkspaceUnchanged) {
  save_transcript("talk.json", talk_);
  // The second word ends at 2.5 s, half a second past the end of the source that this transcript
  // names.
  save_transcript("long.json", {{"Hello.", 0.1, 0.4}, {"there", 0.5, 2.5}});
  workspace_.write(".marlet/artifacts/taken.json", "{}");
  // Each case starts from a request that would be accepted and changes only what it is about. The
  // parameter is auto because every lambda passed in has a type of its own.
  const auto with = [&](auto change) {
    auto request = args(3, 1, 2);
    change(request);
    return request;
  };
  // The NaN case matters because every ordered comparison with NaN is false: a check written only
  // as "below the minimum or above the maximum" would let it through.
  const std::string numbers(kClipNumbersRefused);
  // The blank prompt is reported even though its transcript is missing, so the prompt is checked
  // before the transcript is read. The 24,001-byte prompt is one letter and 24,000 spaces: the
  // limit counts the raw bytes, not the trimmed text.
  const std::string prompt(kCreativePromptRefused);
  const struct {
    const char* name;
    ProposeClipsArgs request;
    std::string message;
  } cases[] = {
      // Numbers come first, before the missing transcript or the blank prompt.
      {"count 0", with([](auto& r) {
         r.count = 0;
         r.transcript_path = "missing.json";
         r.creative_prompt = " ";
       }),
       numbers},
      {"count 11", with([](auto& r) { r.count = 11; }), numbers},
      {"min 0.5", with([](auto& r) { r.min_seconds = 0.5; }), numbers},
      {"max below min", with([](auto& r) { r.min_seconds = 3; }), numbers},
      {"max 600.5", with([](auto& r) { r.max_seconds = 600.5; }), numbers},
      {"min not finite", with([](auto& r) { r.min_seconds = testing::kNan; }), numbers},
      {"max infinite", with([](auto& r) { r.max_seconds = testing::kInf; }), numbers},
      {"blank prompt", with([](auto& r) { r.creative_prompt = " \t\n"; r.transcript_path = "missing.json"; }), prompt},
      {"24001-byte prompt", with([](auto& r) { r.creative_prompt = "a" + std::string(24000, ' '); }), prompt},
      {"transcript past its source", with([](auto& r) { r.transcript_path = "long.json"; }),
       std::string(kTranscriptPastSource)},
      {"taken output name", with([](auto& r) { r.output_name = "taken.json"; }),
       "artifact already exists; choose a new output_name: taken.json"},
  };
  for (const auto& c : cases) {
    const auto refused = propose(c.request);
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error().single_line(), c.message) << c.name;
  }
  // Only the file made above is left, so no refused proposal saved a plan or part of one.
  EXPECT_EQ(testing::artifact_names(artifacts()), std::set<std::string>{"taken.json"});
}

TEST_F(ProposeClipsTest, EdgesOfTheAcceptedRanges) {
  save_transcript("talk.json", talk_);
  // Each request has its own output name because all three succeed and save a plan. With both
  // limits at 1.4 s only window 2-5 fits, and 1.9 - 0.5 gives exactly the double 1.4, so changing
  // those word times could break the case through rounding. The last case asks for 5 to 6 s from a
  // 2 s source: finding no window is a success with an empty list.
  const struct {
    const char* name;
    ProposeClipsArgs request;
    std::size_t candidates;
  } cases[] = {
      {"count 1 and min equal to max", [&] { auto r = args(1, 1.4, 1.4); r.output_name = "a.json"; return r; }(), 1},
      // All four windows overlap: the longest (closest to 300.5 s) alone.
      {"count 10 and max 600", [&] { auto r = args(10, 1, 600); r.output_name = "b.json"; return r; }(), 1},
      {"a prompt of exactly 24000 bytes", [&] {
         auto r = args(3, 5, 6);
         r.creative_prompt = std::string(24000, 'p');
         r.output_name = "c.json";
         return r;
       }(), 0},
  };
  for (const auto& c : cases) {
    const auto plan = propose(c.request);
    ASSERT_TRUE(plan.ok()) << c.name << ": " << plan.error().single_line();
    EXPECT_EQ((*plan)["candidates"].size(), c.candidates) << c.name;
  }
}

TEST_F(ProposeClipsTest, TooManyWindowsFailEvenForOneClip) {
  // 300 one-word sentences within 1.9 s: over 10,000 windows last 1 s or more.
  std::vector<Spoken> spoken;
  // A step is about 6.33 ms and a window over words i to j lasts (j - i) * step + step / 2, so it
  // reaches 1 s once j - i is 158. That leaves 142 + 141 + ... + 1 = 10,153 windows, only just
  // over the cap: fewer words or a shorter total time would make the test miss it.
  const double step = 1.9 / 300;
  // The last word ends just before 1.9 s, so the transcript stays within its source and the
  // refusal for words past the end cannot come first.
  for (int i = 0; i < 300; ++i) spoken.push_back({"w.", i * step, i * step + step / 2});
  save_transcript("dense.json", spoken);
  // Asking for one clip does not help, because the cap applies to the windows generated, before
  // any of them are ranked or selected.
  auto request = args(1, 1, 600);
  request.transcript_path = "dense.json";
  const auto refused = propose(request);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().single_line(), kTooManyClipWindows);
  EXPECT_TRUE(testing::artifact_names(artifacts()).empty());
}

TEST(ClipPlanReaderTest, RequiresEveryFieldIgnoresOthersAndNamesItsRecords) {
  testing::TempWorkspace workspace;
  const Json candidate = Json::parse(
      R"({"id":"clip-1-2","first_word_id":"w000001","last_word_id":"w000002","range":{"start_seconds":0.5,
          "end_seconds":1.5},"transcript_excerpt":"a b","topic_matches":0})");
  // plan_path is the field to be ignored: the reader's record has ten fields, as the positional
  // form below shows, and this is not one of them.
  Json plan = {{"input_path", "talk.mp4"}, {"transcript_path", "t.json"}, {"creative_prompt", "p"},
               {"source_stamp", "1:SystemTime { tv_sec: 1, tv_nsec: 0 }"}, {"requested_count", 2},
               {"min_seconds", 1.0}, {"max_seconds", 2.0}, {"candidates", Json::array({candidate})},
               {"requires_user_approval", true}, {"limitations", "x"}, {"plan_path", "anything"}};
  // Each call overwrites the same plan.json, so every check sees only the value it has just
  // written.
  const auto read = [&](const Json& value) {
    return read_clip_plan(workspace.write("plan.json", value.dump()));
  };
  const auto whole = read(plan);
  ASSERT_TRUE(whole.ok()) << whole.error().single_line();
  EXPECT_EQ(whole->candidates.at(0).range.end_seconds, 1.5);

  // The records as arrays of their fields, in declaration order.
  Json as_arrays = Json::array({"talk.mp4", "t.json", "p", "1:SystemTime { tv_sec: 1, tv_nsec: 0 }", 2, 1.0, 2.0,
                                Json::array({Json::array({"clip-1-2", "w000001", "w000002", Json::array({0.5, 1.5}),
                                                          "a b", 0})}),
                                true, "x"});
  // The array form is accepted at every level: the plan, its candidate and the range, where [0.5,
  // 1.5] stands for start and end. Since position alone gives a value its meaning, reordering the
  // fields of these records would break such files.
  const auto positional = read(as_arrays);
  ASSERT_TRUE(positional.ok()) << positional.error().single_line();
  EXPECT_EQ(positional->candidates.at(0).id, "clip-1-2");

  // The broken plans are changed copies, so each has exactly one fault and the good plan stays as
  // it was.
  Json without_limitations = plan;
  without_limitations.erase("limitations");
  Json without_excerpt = plan;
  without_excerpt["candidates"][0].erase("transcript_excerpt");
  Json number_candidate = plan;
  number_candidate["candidates"][0] = 7;
  // The messages are compared whole. A missing field is reported by its own name only, without
  // saying which record lacks it, while a value of the wrong type is reported with the record
  // expected in its place.
  const struct {
    Json value;
    const char* message;
  } refused[] = {
      {without_limitations, "invalid Zuvo JSON document: missing field `limitations`"},
      {without_excerpt, "invalid Zuvo JSON document: missing field `transcript_excerpt`"},
      {"a plan", "invalid Zuvo JSON document: invalid type: string \"a plan\", expected struct ClipPlan"},
      {number_candidate, "invalid Zuvo JSON document: invalid type: integer `7`, expected struct ClipCandidate"},
  };
  for (const auto& c : refused) {
    const auto result = read(c.value);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().single_line(), c.message);
  }
}

}  // namespace
}  // namespace zuvo
