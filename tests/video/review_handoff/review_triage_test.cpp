// The checks that bind an opening request to its review and presentation: one table
// in the order the checks run, each message once, and the length rule of reasons.
#include "video/review_handoff/review_triage.h"

#include <gtest/gtest.h>

namespace zuvo {
namespace {

// Pending e1 and e2, e3 decided "keep", e4 pending but already given a removal intent.
Review triage_review() {
  Review review;
  review.input_path = "clip.mp4";
  // The same text as the hash in rows(), so these pages belong to this review.
  review.source_sha256 = "5ca1ab1e";
  review.duration_seconds = 10;
  review.events = {Event{"e1", {1, 1.3, "hiss"}, Decision::pending, "s1.wav", 0},
                   Event{"e2", {3, 3.3, "hiss"}, Decision::pending, "s2.wav", 2},
                   Event{"e3", {5, 5.3, "hiss"}, Decision::keep, "s3.wav", 4},
                   Event{"e4", {7, 7.3, "hiss"}, Decision::pending, "s4.wav", 6}};
  // The link is the event ID e4. Since e4 is still pending, its decision alone would let it pass
  // as unresolved; this intent is what makes an automatic trigger refuse it as previously
  // reviewed.
  review.removal_intents = {RemovalIntent{"row-4", "e4", "Inhale 4", true, "needs_boundary_validation", "s4.wav", 6,
                                          std::nullopt, SelectedRange{7, 7.3, 3}}};
  return review;
}

// The default texts are valid reasons, so a case overrides only the field it is about.
Json entry(const std::string& id, const std::string& disposition, const std::string& evidence = "audible hiss",
           const std::string& rationale = "between two phrases") {
  return {{"event_id", id}, {"disposition", disposition}, {"acoustic_evidence", evidence}, {"rationale", rationale}};
}

Json rows(const std::vector<std::string>& ids) {
  // Starting from an explicit array makes rows({}) an empty list; a default Json would stay null
  // and not count as a list of rows.
  Json out = Json::array();
  for (const auto& id : ids) out.push_back({{"event_id", id}, {"label", "Breath"}});
  return {{"source_sha256", "5ca1ab1e"}, {"rows", out}};
}

// Takes a string piece because a letter such as é is several bytes long and does not fit the
// single char that std::string's fill constructor repeats.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ReviewTriageTest, ChecksRunInOrderWithTheirMessages) {
  const Json manual = {{"kind", "explicit_manual"}, {"user_request", "let me listen to the breaths"}};
  // The IDs are taken as Json so that a case can pass an empty array or repeat an ID.
  const auto cleanup = [](const Json& ids, const std::string& uncertainty = "breath or consonant") {
    return Json{{"kind", "uncertain_cleanup"},
                {"cleanup_request", "remove the breaths"},
                {"event_ids", ids},
                {"uncertainty", uncertainty}};
  };
  // Accounts for all four events and sends just e1 and e2 to a human, which matches pair_rows.
  // Many cases keep this pair and break one other thing.
  const Json human_pair = {entry("e1", "needs_human_review"), entry("e2", "needs_human_review"),
                           entry("e3", "resolved"), entry("e4", "retain")};
  const Json pair_rows = rows({"e1", "e2"});
  // Evidence, rationale, user request and uncertainty are all refused with this one message, so
  // the text alone does not tell which field failed.
  const std::string reason = "review trigger needs a nonempty reason of at most 4000 characters";
  // 3,998 two-byte letters between two spaces: 4,000 characters in 7,998 bytes.
  const std::string long_ok = " " + repeated("é", 3998) + " ";
  // One character over the bound, in 8,002 bytes.
  const std::string too_long = repeated("é", 4001);
  // Where an input breaks several rules, the expected message shows which check comes first. The
  // e9 case also has blank evidence, leaves events out and has no rows, yet only the unknown ID is
  // reported. The last case passes the comparison with the human-review set, {e1, e2} on both
  // sides, and fails the later one because the trigger names only e1. Rows e1, e2, e1 are accepted
  // because the comparison is between sets. Moving a check can therefore change a message without
  // changing what is refused.
  const struct {
    const char* what;
    Json trigger;
    Json triage;
    // Passed to the check as parsed JSON, so a case can supply shapes such as an empty array or a
    // row whose event ID is a number.
    Json presentation;
    std::string expected;  // accepted when empty
  } cases[] = {
      {"manual review of two events", manual, human_pair, pair_rows, ""},
      {"uncertain cleanup of two events", cleanup({"e1", "e2"}), human_pair, pair_rows, ""},
      {"an unknown event, before anything else", manual,
       {entry("e9", "needs_human_review"), entry("e1", "needs_human_review", "")}, Json::object(),
       "triage contains unknown or duplicate event: e9"},
      {"an event triaged twice", manual,
       {entry("e1", "needs_human_review"), entry("e2", "retain"), entry("e1", "retain")}, pair_rows,
       "triage contains unknown or duplicate event: e1"},
      {"blank evidence", manual, {entry("e1", "needs_human_review", " \u3000\n")}, pair_rows, reason},
      {"a rationale of 4,001 characters", manual, {entry("e1", "needs_human_review", "hiss", too_long)}, pair_rows,
       reason},
      {"evidence of 4,000 characters in 7,998 bytes", manual,
       {entry("e1", "needs_human_review", long_ok), entry("e2", "needs_human_review"), entry("e3", "resolved"),
        entry("e4", "retain")},
       pair_rows, ""},
      {"a user request with an automatic trigger", cleanup({"e1"}),
       {entry("e1", "user_requested_review"), entry("e2", "retain")}, rows({"e1"}),
       "user_requested_review requires an explicit manual request"},
      {"a user request with a manual trigger", manual,
       {entry("e1", "user_requested_review"), entry("e2", "needs_human_review"), entry("e3", "duplicate"),
        entry("e4", "not_target")},
       pair_rows, ""},
      {"an event left out though not shown", manual,
       {entry("e1", "needs_human_review"), entry("e2", "needs_human_review"), entry("e4", "retain")}, pair_rows,
       "triage must account for every candidate; do not silently drop candidates"},
      {"rows that are no list", manual, human_pair, {{"rows", {{"event_id", "e1"}}}}, "missing presentation rows"},
      {"a presentation that is no object", manual, human_pair, Json::array(), "missing presentation rows"},
      {"a row without a text event ID", manual, human_pair, {{"rows", {{{"event_id", "e1"}}, {{"event_id", 2}}}}},
       "missing event ID"},
      {"nothing needs a human", manual,
       {entry("e1", "not_target"), entry("e2", "retain"), entry("e3", "duplicate"), entry("e4", "resolved")},
       rows({}), "no candidates need human review; do not open a page"},
      {"rows beside the human-review set", manual, human_pair, rows({"e1"}),
       "presentation must contain only triaged human-review candidates"},
      {"rows that repeat an event", manual, human_pair, rows({"e1", "e2", "e1"}), ""},
      {"a blank manual request", {{"kind", "explicit_manual"}, {"user_request", "  "}}, human_pair, pair_rows, reason},
      {"a blank uncertainty", cleanup({"e1", "e2"}, ""), human_pair, pair_rows, reason},
      {"no automatic event IDs", cleanup(Json::array()), human_pair, pair_rows,
       "automatic review requires unique unresolved event IDs"},
      {"a repeated automatic event ID", cleanup({"e1", "e1"}), human_pair, pair_rows,
       "automatic review requires unique unresolved event IDs"},
      {"an automatic event already decided", cleanup({"e1", "e3"}),
       {entry("e1", "needs_human_review"), entry("e2", "retain"), entry("e3", "needs_human_review"),
        entry("e4", "retain")},
       rows({"e1", "e3"}), "automatic review event is missing or already resolved: e3"},
      {"an automatic event the review lacks", cleanup({"e1", "e7"}), human_pair, pair_rows,
       "automatic review event is missing or already resolved: e7"},
      {"an automatic event already reviewed", cleanup({"e4"}),
       {entry("e1", "retain"), entry("e2", "retain"), entry("e3", "resolved"), entry("e4", "needs_human_review")},
       rows({"e4"}), "previously reviewed event requires explicit manual review: e4"},
      {"automatic rows beside the named events", cleanup({"e1"}), human_pair, pair_rows,
       "automatic review must present exactly the unresolved event IDs"},
  };
  // One review serves all the cases, so their differences come from the request and the page
  // alone.
  const Review review = triage_review();
  for (const auto& c : cases) {
    // The two paths only complete the request: the review and the page are handed over directly,
    // and this test creates no such files.
    const auto args = parse_open_args({{"review_path", "r.json"},
                                       {"presentation_path", "p.json"},
                                       {"trigger", c.trigger},
                                       {"triage", c.triage}});
    // Each case must get through parsing, or its expected message would not come from the checks
    // under test.
    ASSERT_TRUE(args.ok()) << c.what << ": " << args.error().message();
    const auto checked = check_open_request(*args, review, c.presentation);
    // Success is mapped to the empty string, so accepted and refused cases share one comparison.
    EXPECT_EQ(checked.ok() ? "" : checked.error().message(), c.expected) << c.what;
  }

  // A review without events refuses its first triage entry.
  const auto lone = parse_open_args(
      {{"review_path", "r.json"}, {"presentation_path", "p.json"}, {"trigger", manual}, {"triage", {entry("e1", "retain")}}});
  ASSERT_TRUE(lone.ok());
  // The braces pass an empty review, in which even e1 is unknown. This calls the triage step
  // directly, so the result does not depend on the trigger or page checks that follow it.
  EXPECT_EQ(validate_review_triage(*lone, {}, pair_rows).error().message(),
            "triage contains unknown or duplicate event: e1");
}

TEST(ReviewTriageTest, ReasonsCountCharactersNotBytes) {
  // The bound counts code points. 4,000 emoji of four bytes each pass, while 4,001 é fail with
  // only about half as many bytes. White space is counted before any trimming: two spaces and
  // 3,999 letters make 4,001 and are refused, although the letters alone would fit. Blankness
  // covers Unicode spaces as well, so a no-break space, an em space and a tab together count as no
  // reason.
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {repeated("é", 4000), true},         // 8,000 bytes
      {repeated("😀", 4000), true},       // 16,000 bytes
      {repeated("é", 4001), false},
      {"  " + repeated("a", 3998), true},  // white space counts toward the bound
      {"  " + repeated("a", 3999), false},
      {"\u00a0\u2003\t", false},            // Unicode white space only
      {"", false},
      {"x", true},
  };
  for (const auto& c : cases) {
    // The cases have no names, so the byte length is printed to help find the one that failed.
    EXPECT_EQ(check_trigger_reason(c.text).ok(), c.accepted) << c.text.size() << " bytes";
  }
}

}  // namespace
}  // namespace zuvo
