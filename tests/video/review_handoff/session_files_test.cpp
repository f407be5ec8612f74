// The session folder's records: their readers, the write-once writer, the bounded
// reader of the wait, the host-wait probe and the check of a reported result.
#include "video/review_handoff/session_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/file_lock.h"
#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "video/review_handoff/review_session_fixture.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

// Reduces a read to one comparable string: the parser's message, the record reader's message, or
// "read " followed by the record written out again. Writing it back makes filled-in defaults
// visible, for example {"session_path":"s"} read as WaitArgs gives wait_seconds 0.
template <class R>
std::string read_outcome(const std::string& text) {
  auto parsed = parse_json_strict(text);
  if (!parsed.ok()) return parsed.error().message();
  auto read = read_record<R>(*parsed);
  if (!read.ok()) return read.error().message();
  return "read " + to_compact_json(write_record(*read));
}

// Fixes the exact wording of each refusal, since callers of the tools see these messages. Two
// known fields are listed with "or", longer lists with "one of".
TEST(SessionRecordReadingTest, ReadersAreStrictAndNameTheirRecord) {
  // Each row picks its record type through a pointer to the matching read_outcome instance. A
  // stage may be a string or a map with one key, so {"ready":null} is read as ready and written
  // back as the plain string. When several fields are missing the first one in field order is
  // named: with only session_path given, that is review_path and not stage.
  const struct {
    const char* what;
    std::string (*read)(const std::string&);
    std::string text;
    std::string expected;
  } cases[] = {
      {"session", read_outcome<Session>, R"({"auto_render":true,"review_path":"r.json","review_url":"u"})",
       R"(read {"auto_render":true,"review_path":"r.json","review_url":"u"})"},
      {"session with an extra key", read_outcome<Session>,
       R"({"auto_render":true,"review_path":"r.json","review_url":"u","port":1})",
       "unknown field `port`, expected one of `auto_render`, `review_path`, `review_url`"},
      {"session without auto_render", read_outcome<Session>, R"({"review_path":"r.json","review_url":"u"})",
       "missing field `auto_render`"},
      {"session of the wrong type", read_outcome<Session>, "[true]", "invalid type: sequence, expected struct Session"},
      {"session key repeated", read_outcome<Session>, R"({"auto_render":true,"auto_render":false})",
       "duplicate field `auto_render`"},
      {"progress without output_path", read_outcome<ProgressArgs>,
       R"({"session_path":"s","review_path":"r","stage":"validating"})",
       R"(read {"session_path":"s","review_path":"r","stage":"validating","output_path":null})"},
      {"progress with a null output_path", read_outcome<ProgressArgs>,
       R"({"session_path":"s","review_path":"r","stage":"validating","output_path":null})",
       R"(read {"session_path":"s","review_path":"r","stage":"validating","output_path":null})"},
      {"stage as a one-key map", read_outcome<ProgressArgs>,
       R"({"session_path":"s","review_path":"r","stage":{"ready":null},"output_path":"o.mp4"})",
       R"(read {"session_path":"s","review_path":"r","stage":"ready","output_path":"o.mp4"})"},
      {"stage as a two-key map", read_outcome<ProgressArgs>,
       R"({"session_path":"s","review_path":"r","stage":{"ready":null,"failed":null}})",
       "invalid value: map, expected map with a single key"},
      {"stage as a number", read_outcome<ProgressArgs>, R"({"session_path":"s","review_path":"r","stage":3})",
       "invalid type: integer `3`, expected string or map"},
      {"stage in another case", read_outcome<ProgressArgs>, R"({"session_path":"s","review_path":"r","stage":"Ready"})",
       "unknown variant `Ready`, expected one of `received`, `validating`, `needs_review`, `rendering`, `ready`, "
       "`failed`"},
      {"progress with an extra key", read_outcome<ProgressArgs>,
       R"({"session_path":"s","review_path":"r","stage":"ready","output":"o.mp4"})",
       "unknown field `output`, expected one of `session_path`, `review_path`, `stage`, `output_path`"},
      {"progress missing two fields", read_outcome<ProgressArgs>, R"({"session_path":"s"})",
       "missing field `review_path`"},
      {"progress of the wrong type", read_outcome<ProgressArgs>, R"("ready")",
       "invalid type: string \"ready\", expected struct ProgressArgs"},
      {"wait without wait_seconds", read_outcome<WaitArgs>, R"({"session_path":"s"})",
       R"(read {"session_path":"s","wait_seconds":0})"},
      {"wait with a misspelled key", read_outcome<WaitArgs>, R"({"session_path":"s","wait_second":3})",
       "unknown field `wait_second`, expected `session_path` or `wait_seconds`"},
      {"wait of 2.5 s", read_outcome<WaitArgs>, R"({"session_path":"s","wait_seconds":2.5})",
       "invalid type: floating point `2.5`, expected u64"},
      {"wait of -1 s", read_outcome<WaitArgs>, R"({"session_path":"s","wait_seconds":-1})",
       "invalid value: integer `-1`, expected u64"},
      {"wait of null", read_outcome<WaitArgs>, R"({"session_path":"s","wait_seconds":null})",
       "invalid type: null, expected u64"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.expected) << c.what;
}

// Opens one session without a submission for each test. session_ is the workspace-relative path
// that the tools take, and session_folder() is the same place for direct file access.
class SessionFilesTest : public testing::ReviewSessionTest {
 protected:
  SessionFilesTest() { session_ = open_session(); }

  fs::path session_folder() const { return folder(session_); }

  std::string session_;
};

// Separates the two ways of writing: stage records and the authorization refuse a second write,
// while progress.json may be overwritten. The listing at the end covers both ways.
TEST_F(SessionFilesTest, RecordsAreWrittenOnceWithoutLeftovers) {
  // Checks the text and not a parsed value, so a change in key order or spacing also fails.
  EXPECT_EQ(testing::read_file(session_folder() / "session.json"),
            R"({"auto_render":false,"review_path":".marlet/artifacts/take.json","review_url":"http://127.0.0.1:49321"})");
  const fs::path stage = session_folder() / "validating.json";
  const ProgressArgs first{session_, "a.json", ProgressStage::validating, std::nullopt};
  ASSERT_TRUE(write_progress_record(stage, first).ok());
  const std::string written = testing::read_file(stage);
  // The second record names b.json where the first named a.json. If the writer did overwrite, the
  // text compared below would change; with identical records an overwrite would go unnoticed.
  const auto again = write_progress_record(stage, ProgressArgs{session_, "b.json", ProgressStage::validating, {}});
  ASSERT_FALSE(again.ok());
  // Callers can tell "already recorded" from other failures by this kind, without reading the
  // message.
  EXPECT_EQ(again.error().kind(), ErrorKind::already_exists);
  EXPECT_EQ(testing::read_file(stage), written);
  // The root has no parent folder to hold a new file, which the writer reports with a message of
  // its own.
  EXPECT_EQ(write_progress_record("/", first).error().message(), "missing parent");

  // The opening request as given, trigger tag first.
  const auto request = parse_open_args(Json::parse(
      R"({"triage":[{"rationale":"r","acoustic_evidence":"a","disposition":"needs_human_review","event_id":"e1"}],
          "trigger":{"user_request":"listen","kind":"explicit_manual"},"presentation_path":"p.json","review_path":"v.json"})"));
  ASSERT_TRUE(request.ok()) << request.error().message();
  ASSERT_TRUE(write_review_authorization(session_folder() / "authorization.json", *request).ok());
  // The request gave its keys in another order and left auto_render out. The file has a fixed
  // order, with auto_render filled in as false, so its text does not depend on how the caller
  // arranged the request.
  EXPECT_EQ(testing::read_file(session_folder() / "authorization.json"),
            R"({"auto_render":false,"review_path":"v.json","presentation_path":"p.json",)"
            R"("trigger":{"kind":"explicit_manual","user_request":"listen"},"triage":[{"event_id":"e1",)"
            R"("disposition":"needs_human_review","acoustic_evidence":"a","rationale":"r"}]})");
  EXPECT_EQ(write_review_authorization(session_folder() / "authorization.json", *request).error().kind(),
            ErrorKind::already_exists);

  // progress.json alone is replaced.
  ASSERT_TRUE(replace_progress_file(session_folder(), first).ok());
  // Differs from the first record only in its stage, so the comparison below proves that the
  // second write took the place of the first.
  const ProgressArgs later{session_, "a.json", ProgressStage::needs_review, std::nullopt};
  ASSERT_TRUE(replace_progress_file(session_folder(), later).ok());
  EXPECT_EQ(testing::read_file(session_folder() / "progress.json"), to_compact_json(write_record(later)));
  // Looks at the folder after refused writes and replacements alike: neither may leave a temporary
  // file behind.
  EXPECT_TRUE(testing::temporary_file_names(session_folder()).empty());
}

TEST_F(SessionFilesTest, TheBoundedReaderStaysInsideItsFolderAndItsSize) {
  // A JSON string of exactly 2,000,000 bytes with its quotes, then one byte more.
  testing::write_file(session_folder() / "big.json", "\"" + std::string(1'999'998, 'a') + "\"");
  // 1,999,999 letters and two quotes make 2,000,001 bytes. The text is still valid JSON, so only
  // its size can be the reason for the refusal.
  testing::write_file(session_folder() / "bigger.json", "\"" + std::string(1'999'999, 'a') + "\"");
  testing::write_file(artifacts() / "elsewhere.json", R"({"review_path":"x"})");
  fs::create_symlink(artifacts() / "elsewhere.json", session_folder() / "linked.json");
  // A relative link that resolves to session.json in the same folder. Together with linked.json it
  // shows that the target's place decides, not the fact that the name is a link.
  fs::create_symlink("session.json", session_folder() / "alias.json");

  const auto big = read_session_file(session_folder(), "big.json");
  ASSERT_TRUE(big.ok()) << big.error().single_line();
  // 1,999,998 letters and two quotes are exactly 2,000,000 bytes, so the limit itself is still
  // accepted.
  EXPECT_EQ(big->get<std::string>().size(), 1'999'998u);
  EXPECT_EQ(read_session_file(session_folder(), "bigger.json").error().message(), "invalid session file");
  EXPECT_EQ(read_session_file(session_folder(), "linked.json").error().message(), "invalid session file");
  EXPECT_EQ(read_session_file(session_folder(), "alias.json")->value("review_path", ""), review_path_);
  // A missing file keeps its own error kind, which lets a caller tell "not there" from a file that
  // was refused as invalid.
  EXPECT_EQ(read_session_file(session_folder(), "none.json").error().kind(), ErrorKind::not_found);

  // The wait reads session.json through it.
  fs::rename(session_folder() / "session.json", session_folder() / "moved.json");
  // The target also lacks fields that a session needs, but the expected message is the bounded
  // reader's. The refusal therefore comes before the content is read as a session.
  fs::create_symlink(artifacts() / "elsewhere.json", session_folder() / "session.json");
  EXPECT_EQ(wait(session_).text, "invalid session file" + std::string(testing::kRetrySuffix));
}

// Runs the same bad paths through wait and acknowledge. The two word the "not an artifact" case
// differently, so the table has a column for each; the other refusals are the same for both.
TEST_F(SessionFilesTest, SessionFoldersMustBeArtifacts) {
  fs::create_directories(workspace_.path("notes/session"));
  // The link's name lies among the artifacts and looks like a session, but it leads to
  // notes/session. A check of the spelling alone would accept it, so the resolved path has to be
  // checked.
  fs::create_directory_symlink(workspace_.path("notes/session"), artifacts() / "audio-review-session-linked");
  const std::string retry(testing::kRetrySuffix);
  const struct {
    std::string session_path;
    std::string wait_refusal;
    std::string acknowledge_refusal;
  } cases[] = {
      {".marlet/artifacts/audio-review-session-linked", "session outside artifacts",
       "session must be a workspace artifact"},
      {"notes/session", "session outside artifacts", "session must be a workspace artifact"},
      {"../" + session_, "path traversal is not allowed", "path traversal is not allowed"},
      {"/" + session_, "path must be relative to the configured workspace root",
       "path must be relative to the configured workspace root"},
      {".marlet/artifacts/audio-review-session-none", "No such file or directory (os error 2)",
       "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wait(c.session_path).text, c.wait_refusal + retry) << c.session_path;
    EXPECT_EQ(acknowledge(c.session_path, "r.json", "received").text, c.acknowledge_refusal + retry) << c.session_path;
  }
  // Neither tool may leave a lock, a progress record or anything else in the folder behind the
  // link when it refuses.
  EXPECT_TRUE(testing::file_names(workspace_.path("notes/session")).empty());
}

// Nearly all candidates are copies of one real video, so a refusal depends on name or place and
// not on the media in the file.
TEST_F(SessionFilesTest, AReportedResultIsANonemptyMp4OrMovArtifact) {
  testing::copy_fixture_file(testing::media_fixture(testing::Media::odd_size_video), artifacts(), "clean.mov");
  testing::copy_fixture_file(testing::media_fixture(testing::Media::odd_size_video), artifacts(), "clean.mp4");
  testing::copy_fixture_file(testing::media_fixture(testing::Media::odd_size_video), artifacts(), "clean.MP4");
  // A name made only of a leading dot and letters has no extension in std::filesystem: ".mp4" is
  // all stem. It is therefore refused like notes.txt.
  testing::copy_fixture_file(testing::media_fixture(testing::Media::odd_size_video), artifacts(), ".mp4");
  testing::copy_fixture_file(testing::media_fixture(testing::Media::odd_size_video), workspace_.path("notes"), "outside.mp4");
  testing::write_file(artifacts() / "empty.mp4", "");
  testing::write_file(artifacts() / "notes.txt", "text");
  // Gives a path that begins inside the artifacts and ends outside them: linked/outside.mp4
  // resolves to notes/outside.mp4.
  fs::create_directory_symlink(workspace_.path("notes"), artifacts() / "linked");
  const std::string nonempty = "result must be a nonempty artifact file";
  const std::string extension = "result must be MP4 or MOV";
  // The rows also show the order of the checks. The linked folder has no accepted extension
  // either, yet it gets the "nonempty artifact file" message, so place, file type and size come
  // before the extension. The extension is compared with case, which is why clean.MP4 is refused
  // beside clean.mp4.
  const struct {
    std::string path;
    std::string refusal;  // accepted when empty
  } cases[] = {
      {".marlet/artifacts/clean.mov", ""},
      {".marlet/artifacts/./clean.mp4", ""},
      {".marlet/artifacts/empty.mp4", nonempty},
      {".marlet/artifacts/clean.MP4", extension},
      {".marlet/artifacts/.mp4", extension},
      {".marlet/artifacts/notes.txt", extension},
      {".marlet/artifacts/linked/outside.mp4", nonempty},
      {".marlet/artifacts/linked", nonempty},
      {"notes/outside.mp4", nonempty},
      {".marlet/artifacts", nonempty},
      {".marlet/artifacts/none.mp4", "No such file or directory (os error 2)"},
      {"../clean.mp4", "path traversal is not allowed"},
      {"", "path must not be empty"},
  };
  for (const auto& c : cases) {
    const auto checked = check_review_result(engine_.context(), c.path);
    if (c.refusal.empty()) {
      ASSERT_TRUE(checked.ok()) << c.path << ": " << checked.error().single_line();
      // The caller gets the canonical absolute path back: "./clean.mp4" inside the artifacts
      // returns without the dot.
      EXPECT_EQ(*checked, fs::canonical(workspace_.path(c.path))) << c.path;
    } else {
      ASSERT_FALSE(checked.ok()) << c.path;
      EXPECT_EQ(checked.error().single_line(), c.refusal) << c.path;
    }
  }
}

// Follows one lock file through its states: absent, open but unlocked, locked as shared, and
// released. Only the locked state counts as a waiting host.
TEST_F(SessionFilesTest, TheHostWaitProbeSeesASharedHolder) {
  EXPECT_FALSE(is_host_waiting(session_folder()).value());  // never waited: no lock file
  // Probing must not create the lock file, or merely asking would change the session folder.
  EXPECT_FALSE(fs::exists(session_folder() / "host-wait.lock"));
  auto held = platform::open_lock_file(session_folder() / "host-wait.lock");
  ASSERT_TRUE(held.ok());
  // An open handle without a lock is not a wait, so the file's existence alone must not be taken
  // as the signal.
  EXPECT_FALSE(is_host_waiting(session_folder()).value());
  ASSERT_TRUE(platform::try_lock_file(held->get(), platform::LockKind::shared).ok());
  EXPECT_TRUE(is_host_waiting(session_folder()).value());
  // Giving up the handle also drops the lock. The file stays in place, and the probe has to answer
  // false all the same.
  held->reset();
  EXPECT_FALSE(is_host_waiting(session_folder()).value());
}

}  // namespace
}  // namespace zuvo
