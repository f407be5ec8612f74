// Opening a review page with a stand-in review child: what is checked before any child
// starts, the ready line's session, and the authorisation recorded beside it.
#include "video/review_handoff/review_opening.h"

#include <signal.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/stub_program.h"
#include "video/review_handoff/review_session_fixture.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// The path is relative to the workspace and lies inside .marlet/artifacts. open() uses it as the
// default session_path, so a plain call names a session that passes the location check.
const std::string kSession = ".marlet/artifacts/audio-review-session-stand1";

class ReviewOpeningTest : public testing::ReviewSessionTest {
 protected:
  ReviewOpeningTest() {
    fs::create_directories(workspace_.path(kSession));
    write_presentation(presentation_rows({"inhale-1", "inhale-2"}));
  }

  // The hash is computed from media/talk.mov just as it is for take.json, so page and review name
  // the same source.
  Json presentation_rows(const std::vector<std::string>& event_ids) const {
    Json rows = Json::array();
    for (const auto& id : event_ids) rows.push_back({{"id", "row-" + id}, {"event_id", id}});
    return {{"source_sha256", source_review().source_sha256}, {"rows", rows}};
  }

  // Writes to the path that arguments() names, so a case can swap the page while its request stays
  // the same.
  void write_presentation(const Json& presentation) const {
    workspace_.write("review/take-presentation.json", presentation.dump());
  }

  // Both events for a human, as the user asked.
  Json arguments() const {
    // Both events go to human review because the rows shown must match that set. The constructor's
    // page has exactly these two rows, so this request is accepted unchanged.
    return {{"review_path", review_path_},
            {"presentation_path", "review/take-presentation.json"},
            {"trigger", {{"kind", "explicit_manual"}, {"user_request", "let me hear the breaths"}}},
            {"triage",
             {{{"event_id", "inhale-1"},
               {"disposition", "needs_human_review"},
               {"acoustic_evidence", "soft intake"},
               {"rationale", "between phrases"}},
              {{"event_id", "inhale-2"},
               {"disposition", "needs_human_review"},
               {"acoustic_evidence", "sharp"},
               {"rationale", "could be a consonant"}}}}};
  }

  // Opens with a stand-in child that notes its process id and then prints a ready line
  // naming `session_path`, and keeps running.
  OperationOutcome open(const Json& arguments, const std::string& session_path = kSession) {
    // The process id is written before any output, so child.pid exists by the time a ready line
    // can be read. The quotes close around $$ so that the shell expands it. exec lets sleep take
    // over the shell's process id, so a kill aimed at the noted id ends the sleeper itself.
    // session_path is inserted unescaped and must hold no quotes.
    const auto program = testing::write_stub_program(
        workspace_.path("standin/review-child"),
        "echo $$ > " + testing::shell_quoted(workspace_.path("child.pid").string()) + "\n" +
            "echo '{\"preparation\":\"checking_sources\"}'\n" +
            "echo '{\"encoding\":\"none; waveform decoding only\",\"process_id\":'$$',\"review_path\":\"x\","
            "\"review_url\":\"http://127.0.0.1:9\",\"session_path\":\"" + session_path + "\"}'\n" +
            "exec sleep 60");
    auto args = parse_open_args(arguments);
    // EXPECT is needed here because ASSERT returns without a value, which a function with a result
    // does not allow.
    EXPECT_TRUE(args.ok()) << args.error().message();
    return engine_.run(open_review_page(std::make_shared<const EngineContext>(engine_.context()),
                                        std::move(args).value(), ReviewChildLauncher{program}));
  }

  // An empty result means that no child got as far as its first script line.
  std::optional<pid_t> child_pid() const {
    const auto file = workspace_.path("child.pid");
    if (!fs::exists(file)) return std::nullopt;
    return std::stoi(testing::read_file(file));
  }

  // Does nothing when no child has noted its id, so it can be called in either case.
  void end_child() {
    if (const auto pid = child_pid()) ::kill(*pid, SIGKILL);  // the drain task reaps it
  }
};

TEST_F(ReviewOpeningTest, ReturnsTheReadyLineAndRecordsTheRequestAsGiven) {
  const auto opened = open(arguments());
  ASSERT_TRUE(opened.ok()) << opened.error().single_line();
  end_child();
  EXPECT_EQ(opened.value()["review_url"], "http://127.0.0.1:9");
  EXPECT_EQ(opened.value()["session_path"], kSession);
  // Compact, in declaration order, with the default written out.
  EXPECT_EQ(testing::read_file(workspace_.path(kSession) / "authorization.json"),
            R"({"auto_render":false,"review_path":".marlet/artifacts/take.json",)"
            R"("presentation_path":"review/take-presentation.json",)"
            R"("trigger":{"kind":"explicit_manual","user_request":"let me hear the breaths"},)"
            R"("triage":[{"event_id":"inhale-1","disposition":"needs_human_review","acoustic_evidence":"soft intake",)"
            R"("rationale":"between phrases"},{"event_id":"inhale-2","disposition":"needs_human_review",)"
            R"("acoustic_evidence":"sharp","rationale":"could be a consonant"}]})");
}

TEST_F(ReviewOpeningTest, ASessionOutsideTheArtifactsLeavesTheChildServing) {
  // The folder exists, so the refusal rests on where it lies and not on its absence.
  fs::create_directories(workspace_.path("elsewhere"));
  const auto opened = open(arguments(), "elsewhere");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().single_line(), "invalid ready session");
  const auto pid = child_pid();
  ASSERT_TRUE(pid.has_value());
  // Signal 0 delivers nothing and only asks whether the process exists. The refusal comes after
  // the ready line, when the child is no longer stopped on failure, so the test ends it itself
  // below.
  EXPECT_EQ(::kill(*pid, 0), 0) << "the ready child was stopped";
  EXPECT_FALSE(fs::exists(workspace_.path("elsewhere/authorization.json")));
  end_child();
}

// Refused before a child is started: nothing notes a process id.
TEST_F(ReviewOpeningTest, RequestsRefusedBeforeAnyChildStarts) {
  Json oversized = presentation_rows({"inhale-1", "inhale-2"});
  // Adding the key costs the nine bytes of ,"pad":"" and each x adds one more, so the filler
  // brings the dump to exactly 100,001 bytes.
  const std::size_t unpadded = oversized.dump().size() + std::string(R"(,"pad":"")").size();
  oversized["pad"] = std::string(100'001 - unpadded, 'x');
  ASSERT_EQ(oversized.dump().size(), 100'001u);
  struct Case {
    std::string name;
    Json presentation;
    Json arguments;
    std::string message;
  };
  Json missing_presentation = arguments();
  // Nothing writes this file; the loop still writes the usual page beside it.
  missing_presentation["presentation_path"] = "review/none.json";
  Json outside = arguments();
  outside["presentation_path"] = "../take-presentation.json";
  const std::vector<Case> cases = {
      {"a presentation of 100,001 bytes", oversized, arguments(), "invalid presentation path or size"},
      {"a missing presentation", presentation_rows({"inhale-1", "inhale-2"}), missing_presentation,
       "No such file or directory (os error 2)"},
      {"a presentation outside the workspace", presentation_rows({"inhale-1", "inhale-2"}), outside,
       "path traversal is not allowed"},
      {"a page without one of the events", presentation_rows({"inhale-1"}), arguments(),
       "presentation must contain only triaged human-review candidates"},
  };
  // The cases share one workspace and child.pid is not removed between them, so a child started by
  // one case would also fail the check in those that follow.
  for (const Case& c : cases) {
    write_presentation(c.presentation);
    const auto opened = open(c.arguments);
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error().single_line(), c.message) << c.name;
    EXPECT_FALSE(child_pid().has_value()) << c.name << ": a child was started";
  }
}

}  // namespace
}  // namespace zuvo
