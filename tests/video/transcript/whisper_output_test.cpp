/*
 * Checks how whisper's JSON becomes timed words, using small documents built in memory.
 * `parse_whisper_json` joins tokens into words, `verify_dtw_evidence` decides which timing method
 * the document supports, and `apply_dtw_onset_ends` then replaces the word ends with the following
 * onsets. Each step has its own failures, and the tests compare the full error text, so the
 * wording is part of what is fixed here.
 */
#include "video/transcript/whisper_output.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zuvo {
namespace {

// Uses EXPECT because a fatal ASSERT needs a function returning void. Text that does not parse
// gives a null value, so the caller still gets something to work with.
Json parsed(std::string_view text) {
  auto json = parse_json(text);
  EXPECT_TRUE(json.ok());
  return json.ok() ? *json : Json();
}

// One token of whisper's "full" output.
Json token(std::string text, std::string from, std::string to, double p = 0.9, double t_dtw = -1) {
  // `t_dtw` counts hundredths of a second: 12 is read as 0.12 s further down. The default of -1
  // means no onset. The times are plain strings that nothing checks here, so a test can pass
  // malformed ones.
  return Json{{"text", std::move(text)},
              {"timestamps", {{"from", std::move(from)}, {"to", std::move(to)}}},
              {"p", p},
              {"t_dtw", t_dtw}};
}

// Each inner list becomes one segment. The segment's text is the concatenation of its token texts,
// markers included, so the two agree as long as a test builds its document here.
Json transcription(std::vector<std::vector<Json>> segments) {
  Json out = Json::array();
  for (auto& tokens : segments) {
    std::string text;
    for (const auto& t : tokens) text += t["text"].get<std::string>();
    out.push_back({{"text", text}, {"tokens", tokens}});
  }
  return Json{{"transcription", out}};
}

TEST(WhisperTimestampTest, ReadsHoursMinutesSecondsAndRefusesOtherShapes) {
  // The fraction may follow a comma or a point. For `01:02:03,004` the sum is 3600 + 120 + 3 +
  // 0.004 = 3723.004.
  const struct {
    std::string_view text;
    double seconds;
  } good[] = {{"00:00:01,500", 1.5}, {"01:02:03,004", 3723.004}, {"00:00:00,000", 0}, {"00:10:00.250", 600.25}};
  for (const auto& c : good) {
    auto seconds = parse_whisper_timestamp(c.text);
    ASSERT_TRUE(seconds.ok()) << c.text;
    EXPECT_DOUBLE_EQ(*seconds, c.seconds) << c.text;
  }
  // Two kinds of refusal: a sign or a wrong number of parts reports the whole timestamp, while a
  // part that is empty or not a number reports the number parser's own message.
  const struct {
    std::string_view text;
    std::string_view message;
  } bad[] = {
      {"-00:00:01,000", "invalid Whisper timestamp: -00:00:01,000"},
      {"00:01,5", "invalid Whisper timestamp: 00:01,5"},
      {"00:00:00:01,0", "invalid Whisper timestamp: 00:00:00:01,0"},
      {"00:-1:00,000", "invalid Whisper timestamp: 00:-1:00,000"},
      {"00:xx:01,000", "invalid float literal"},
      {"00::01,000", "cannot parse float from empty string"},
  };
  for (const auto& c : bad) {
    auto seconds = parse_whisper_timestamp(c.text);
    ASSERT_FALSE(seconds.ok()) << c.text;
    EXPECT_EQ(seconds.error().single_line(), c.message);
  }
}

TEST(WhisperJsonTest, TokensJoinIntoWordsByLeadingSpaceAndSegment) {
  const Json whisper = transcription({
      {token("[_BEG_]", "00:00:00,000", "00:00:00,000"), token(" Hel", "00:00:00,100", "00:00:00,300", 0.8),
       token("lo", "00:00:00,300", "00:00:00,500", 0.6), token(",", "00:00:00,500", "00:00:00,520", 0.7),
       token(" wor", "00:00:00,600", "00:00:00,800"), token("[_TT_40]", "00:00:00,800", "00:00:00,800")},
      // A new segment starts a word without a leading space; " -" is dropped and "and"
      // continues the word before it.
      {token("ld", "00:00:01,000", "00:00:01,200"), token(" -", "00:00:01,200", "00:00:01,300"),
       token("and", "00:00:01,300", "00:00:01,400"), token("<|endoftext|>", "x", "y")},
  });
  auto parsed_words = parse_whisper_json(whisper);
  ASSERT_TRUE(parsed_words.ok()) << parsed_words.error().single_line();
  // The full text keeps what the words leave out: markers and the lone dash. Segments are joined
  // without a separator, which is why `wor` and `ld` touch only here, around the marker, and not
  // in the words.
  EXPECT_EQ(parsed_words->text, "[_BEG_] Hello, wor[_TT_40]ld -and<|endoftext|>");
  const auto& words = parsed_words->words;
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[0].id, "w000001");
  EXPECT_EQ(words[0].text, "Hello,");
  EXPECT_EQ(words[0].normalized, "hello");
  EXPECT_DOUBLE_EQ(words[0].start_seconds, 0.1);
  EXPECT_DOUBLE_EQ(words[0].end_seconds, 0.52);
  // A word takes the lowest confidence of its tokens, here the 0.6 out of 0.8, 0.6 and 0.7.
  EXPECT_DOUBLE_EQ(*words[0].confidence, 0.6);
  EXPECT_EQ(words[1].text, "wor");
  EXPECT_EQ(words[2].id, "w000003");
  // `ld` gives the start and `and` the end. The end marker's times `x` and `y` are not timestamps,
  // so markers have to be skipped before their times are read.
  EXPECT_EQ(words[2].text, "ldand");
  EXPECT_DOUBLE_EQ(words[2].start_seconds, 1.0);
  EXPECT_DOUBLE_EQ(words[2].end_seconds, 1.4);
}

TEST(WhisperJsonTest, ConfidenceOnsetsAndEndsFollowTheTokens) {
  Json second = token("lo", "00:00:00,300", "00:00:00,400");
  second.erase("p");
  const Json whisper =
      transcription({{token(" Hel", "00:00:00,100", "00:00:00,500", 0.8, 12), second,
                      token(" next", "00:00:01,000", "00:00:01,200", 0.5, -0.0)}});
  auto parsed_words = parse_whisper_json(whisper);
  ASSERT_TRUE(parsed_words.ok());
  const auto& words = parsed_words->words;
  ASSERT_EQ(words.size(), 2u);
  // One token without `p` leaves the whole word without a confidence, even though the other token
  // has 0.8.
  EXPECT_FALSE(words[0].confidence.has_value());  // the second token had no p
  EXPECT_DOUBLE_EQ(words[0].start_seconds, 0.12);  // the DTW onset
  EXPECT_DOUBLE_EQ(words[0].end_seconds, 0.5);     // the later "to" of the two
  // The onset wins over the "from" time of 1.0, although it puts this word before the first.
  // Parsing does not check the order of onsets; `apply_dtw_onset_ends` does.
  EXPECT_DOUBLE_EQ(words[1].start_seconds, 0.0);   // negative zero is an onset
  // Without a usable onset the word starts at "from".
  auto plain = parse_whisper_json(transcription({{token(" Hi", "00:00:02,000", "00:00:02,300", 0.9, -1)}}));
  ASSERT_TRUE(plain.ok());
  EXPECT_DOUBLE_EQ(plain->words.at(0).start_seconds, 2.0);
}

TEST(WhisperJsonTest, RefusesMissingArraysAndTimes) {
  Json no_timestamps = token(" Hi", "00:00:00,000", "00:00:00,100");
  no_timestamps.erase("timestamps");
  Json no_from = token(" Hi", "00:00:00,000", "00:00:00,100");
  no_from["timestamps"].erase("from");
  Json numeric_to = token(" Hi", "00:00:00,000", "00:00:00,100");
  // A time of the wrong type is reported just like an absent one.
  numeric_to["timestamps"]["to"] = 1;
  const struct {
    Json whisper;
    std::string_view message;
  } cases[] = {
      {parsed("{}"), "Whisper JSON did not contain a transcription array"},
      {parsed(R"({"transcription": {}})"), "Whisper JSON did not contain a transcription array"},
      {transcription({{no_timestamps}}), "Whisper word token omitted timestamps"},
      {transcription({{no_from}}), "Whisper word token omitted start time"},
      {transcription({{numeric_to}}), "Whisper word token omitted end time"},
      {transcription({{token(" Hi", "00:00:00,000", "-00:00:01,000")}}),
       "invalid Whisper timestamp: -00:00:01,000"},
  };
  for (const auto& c : cases) {
    auto result = parse_whisper_json(c.whisper);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().single_line(), c.message);
  }
  // Segments without tokens and non-object segments are skipped; no words is no error.
  auto empty = parse_whisper_json(parsed(R"({"transcription": [1, {"text": " x "}]})"));
  ASSERT_TRUE(empty.ok());
  // The text comes from the segment's own `text` and is trimmed, so it is filled even when there
  // are no tokens to make words from.
  EXPECT_EQ(empty->text, "x");
  EXPECT_TRUE(empty->words.empty());
}

TEST(WhisperDtwTest, VerificationNeedsAnOnsetOnEverySpokenToken) {
  const Json aligned = transcription({{token("[_BEG_]", "00:00:00,000", "00:00:00,000", 0.9, -1),
                                       token(" Hi", "00:00:00,000", "00:00:00,300", 0.9, 5),
                                       token(",", "00:00:00,300", "00:00:00,310", 0.9, -1)}});
  // Punctuation has an empty key, markers are not spoken: neither needs an onset.
  auto method = verify_dtw_evidence(aligned, true);
  ASSERT_TRUE(method.ok()) << method.error().single_line();
  EXPECT_EQ(*method, TimingMethod::dtw_onsets_next_onset_ends);

  const Json missing = transcription({{token(" \"Hi\"", "00:00:00,000", "00:00:00,300", 0.9, -1)}});
  // The same document that fails when alignment is required is accepted when it is not, and falls
  // back to whisper's token times.
  EXPECT_EQ(*verify_dtw_evidence(missing, false), TimingMethod::whisper_token_timestamps);
  const struct {
    Json whisper;
    std::string_view message;
  } cases[] = {
      {missing,
       "Whisper did not return valid DTW evidence for spoken token \" \\\"Hi\\\"\"; this transcription cannot "
       "certify cut boundaries"},
      {parsed(R"({"transcription": []})"), "no spoken DTW tokens; alignment cannot be verified"},
      {parsed(R"({"transcription": [{"text": "x"}]})"), "missing alignment tokens"},
      {parsed(R"({"result": {}})"), "missing transcription"},
  };
  for (const auto& c : cases) {
    auto result = verify_dtw_evidence(c.whisper, true);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error().single_line(), c.message);
  }
}

TEST(WhisperDtwTest, OnsetsMustRiseStrictlyUpToTheDuration) {
  // Sets each end equal to its start, so any later end in the results must have come from
  // `apply_dtw_onset_ends`.
  auto words_at = [](std::vector<double> starts) {
    std::vector<TranscriptWord> words;
    for (double start : starts) {
      TranscriptWord word;
      word.id = transcript_word_id(words.size() + 1);
      word.start_seconds = start;
      word.end_seconds = start;
      words.push_back(word);
    }
    return words;
  };
  auto rising = words_at({0.1, 0.5, 1.0});
  ASSERT_TRUE(apply_dtw_onset_ends(rising, 2.0).ok());
  EXPECT_DOUBLE_EQ(rising[0].end_seconds, 0.5);
  EXPECT_DOUBLE_EQ(rising[2].end_seconds, 2.0);
  // The id named is the word whose end cannot be set. With onsets 0.1 and 2.5 and a duration of
  // 2.0, the first word would end at 2.5, past the media, so `w000001` is reported rather than the
  // word with the late onset. A NaN onset likewise fails the word before it, since no comparison
  // with NaN holds.
  const struct {
    std::vector<double> starts;
    double duration;
    std::string_view failing_id;
  } cases[] = {
      {{0.1, 0.5, 0.5}, 2.0, "w000002"},  // equal onsets
      {{0.1, 2.0}, 2.0, "w000002"},       // last onset at the duration
      {{0.1, 2.5}, 2.0, "w000001"},       // an onset past the duration
      {{0.1, NAN}, 2.0, "w000001"},
  };
  for (const auto& c : cases) {
    auto words = words_at(c.starts);
    auto status = apply_dtw_onset_ends(words, c.duration);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().single_line(), "local alignment has conflicting word onsets at " +
                                                std::string(c.failing_id) + "; no words were dropped");
  }
}

}  // namespace
}  // namespace zuvo
