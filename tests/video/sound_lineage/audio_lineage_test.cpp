/*
 * Exercises the record that follows a file's audio through renders: the source recordings it came
 * from and how many lossy encodes it has had. A record lies in the artifacts folder at a path
 * derived from the SHA-256 of the file it describes, so the tests write bytes, store a record and
 * find it again by hashing. read_audio_lineage merges the records of the inputs, or starts a
 * lineage where there is none; write_audio_lineage adds the new encode and saves the record for
 * the output. The files hold plain text, since only their bytes matter here.
 */
#include "video/sound_lineage/audio_lineage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>

#include "support/artifact_listing.h"
#include "support/temp_workspace.h"
#include "support/test_engine.h"
#include "video/engine/engine_context.h"
#include "video/workspace/file_stamp.h"

namespace zuvo {
namespace {

namespace fs = std::filesystem;

class AudioLineageTest : public ::testing::Test {
 protected:
  // Unwraps the result without a check, so the file has to be written before this is called.
  std::string sha_of(const std::string& relative) { return sha256_file(workspace_.path(relative)).value(); }

  // Stores a record for the file's current bytes, as an earlier render would have.
  void store_record(const std::string& relative, std::uint32_t generations, std::vector<std::string> sources,
                    std::vector<std::string> hashes) {
    Lineage lineage;
    lineage.source_paths = std::move(sources);
    lineage.source_hashes = std::move(hashes);
    lineage.lossy_generations = generations;
    lineage.operation = LineageOperation::edit;
    // The hash appears both in the record and in its path, and reading refuses a record whose hash
    // is not that of the file. It is taken from the bytes on disk at this moment; changing the
    // file later leaves the record behind.
    lineage.output_sha256 = sha_of(relative);
    // The stream is a temporary that closes at the end of the statement, so the record is complete
    // on disk before a test reads it.
    std::ofstream(lineage_record_path(artifacts(), *lineage.output_sha256)) << lineage_record_text(lineage);
  }

  Result<Lineage> read(std::vector<std::string> inputs, LineageOperation operation) {
    return read_audio_lineage(engine_.context(), inputs, operation);
  }

  const fs::path& artifacts() const { return engine_.context().artifacts_dir; }

  // Lets a test show that saving a record, or refusing to, leaves no temporary file behind.
  std::set<std::string> temp_files() const { return testing::temporary_file_names(artifacts()); }

  // Declared before engine_, which is built from its root.
  testing::TempWorkspace workspace_;
  testing::TestEngine engine_{workspace_.root()};
};

TEST_F(AudioLineageTest, ASourceRecordingStartsALineageThatALossyRenderExtends) {
  workspace_.write("takes/master.mov", "master bytes");
  const auto read_back = read({"takes/master.mov"}, LineageOperation::edit);
  ASSERT_TRUE(read_back.ok()) << read_back.error().single_line();
  EXPECT_EQ(read_back->source_paths, (std::vector<std::string>{"takes/master.mov"}));
  EXPECT_EQ(read_back->source_hashes, (std::vector<std::string>{sha_of("takes/master.mov")}));
  EXPECT_EQ(read_back->lossy_generations.value, 0u);
  // The output does not exist yet at this point; its hash is filled in only when the record is
  // written.
  EXPECT_EQ(read_back->output_sha256, std::nullopt);

  const auto output = workspace_.write(".marlet/artifacts/cut.mp4", "rendered bytes");
  ::testing::internal::CaptureStderr();
  // The last argument marks the render as lossy, which raises the count from 0 to 1 in the saved
  // record.
  ASSERT_TRUE(write_audio_lineage(artifacts(), output, *read_back, true).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Zuvo audio: Edit; 1 Zuvo lossy generation(s); lineage saved\n");
  const std::string output_sha = sha256_file(output).value();
  // The whole text is compared, which fixes the order of the fields, the two-space indentation and
  // the absence of a final newline.
  EXPECT_EQ(testing::read_file(lineage_record_path(artifacts(), output_sha)),
            "{\n  \"version\": 1,\n  \"source_paths\": [\n    \"takes/master.mov\"\n  ],\n"
            "  \"source_hashes\": [\n    \"" + sha_of("takes/master.mov") + "\"\n  ],\n"
            "  \"lossy_generations\": 1,\n  \"operation\": \"edit\",\n  \"output_sha256\": \"" + output_sha + "\"\n}");
  EXPECT_TRUE(temp_files().empty());
}

TEST_F(AudioLineageTest, SourcesOfSeveralInputsAreSortedSetsEach) {
  workspace_.write("b.wav", "bbb");
  workspace_.write("a.wav", "aaa");
  // b.wav is given twice and first, so the result must both drop the duplicate and not depend on
  // the order of the inputs.
  const auto read_back = read({"b.wav", "a.wav", "b.wav"}, LineageOperation::edit);
  ASSERT_TRUE(read_back.ok());
  EXPECT_EQ(read_back->source_paths, (std::vector<std::string>{"a.wav", "b.wav"}));
  auto hashes = std::vector<std::string>{sha_of("a.wav"), sha_of("b.wav")};
  // Paths and hashes are each sorted on their own. The entries at one index therefore need not
  // belong to the same file, and code must not pair them up.
  std::sort(hashes.begin(), hashes.end());
  EXPECT_EQ(read_back->source_hashes, hashes);
  // An empty list of inputs is not an error.
  EXPECT_TRUE(read({}, LineageOperation::edit).ok());
}

TEST_F(AudioLineageTest, TheFidelityGuardRefusesOnlyEditsOfLossyDeliveries) {
  workspace_.write("exports/delivery.mp4", "delivered once");
  // Two generations make this a lossy delivery. The quotes in the first path check that the
  // sources are escaped where the refusal lists them.
  store_record("exports/delivery.mp4", 2, {"takes/a \"quoted\".mov", "takes/b.mov"}, {"h1", "h2"});
  const auto edit = read({"exports/delivery.mp4"}, LineageOperation::edit);
  ASSERT_FALSE(edit.ok());
  EXPECT_EQ(edit.error().single_line(),
            "audio fidelity guard: input exports/delivery.mp4 is a known lossy Zuvo delivery (2 generation(s)). "
            "Rebuild from original/lossless master; source references: [\"takes/a \\\"quoted\\\".mov\", "
            "\"takes/b.mov\"]. Changing filename or converting to MOV does not restore fidelity");
  // Neither operation is stopped by the guard. Both carry the count and the sources on unchanged,
  // so a copy cannot launder a delivery into a fresh source.
  for (const auto operation : {LineageOperation::copy, LineageOperation::diagnostic}) {
    const auto accepted = read({"exports/delivery.mp4"}, operation);
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted->lossy_generations.value, 2u);
    EXPECT_EQ(accepted->source_paths, (std::vector<std::string>{"takes/a \"quoted\".mov", "takes/b.mov"}));
    EXPECT_EQ(accepted->source_hashes, (std::vector<std::string>{"h1", "h2"}));
    // The operation is the one now asked for, not the edit stored in the record.
    EXPECT_EQ(accepted->operation, operation);
  }

  // The record follows the bytes, not the name or folder.
  fs::create_directories(workspace_.path("elsewhere"));
  // The copy has the same bytes and so the same hash, which leads to the same record.
  fs::copy_file(workspace_.path("exports/delivery.mp4"), workspace_.path("elsewhere/renamed.mov"));
  EXPECT_FALSE(read({"elsewhere/renamed.mov"}, LineageOperation::edit).ok());
  // Other bytes are a new source recording.
  workspace_.write("elsewhere/changed.mp4", "delivered once, then edited");
  const auto changed = read({"elsewhere/changed.mp4"}, LineageOperation::edit);
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed->source_paths, (std::vector<std::string>{"elsewhere/changed.mp4"}));
}

TEST_F(AudioLineageTest, ALosslessRendersRecordStandsForItsSources) {
  workspace_.write("masters/clean.mov", "lossless");
  // With a count of 0 the guard lets an edit through. The sources come from the record, so
  // masters/clean.mov does not appear in the result: takes/raw.mov stands in its place, next to
  // takes/raw2.mov, which has no record and counts as its own source.
  store_record("masters/clean.mov", 0, {"takes/raw.mov"}, {"rawhash"});
  workspace_.write("takes/raw2.mov", "another source");
  const auto read_back = read({"masters/clean.mov", "takes/raw2.mov"}, LineageOperation::edit);
  ASSERT_TRUE(read_back.ok()) << read_back.error().single_line();
  EXPECT_EQ(read_back->source_paths, (std::vector<std::string>{"takes/raw.mov", "takes/raw2.mov"}));
  EXPECT_EQ(read_back->lossy_generations.value, 0u);
}

TEST_F(AudioLineageTest, RecordsThatDoNotDescribeTheFileAreRefused) {
  workspace_.write("in.mp4", "some bytes");
  // Named after the real hash of in.mp4, so each bad text below is found as the record of that
  // file.
  const auto record_file = lineage_record_path(artifacts(), sha_of("in.mp4"));
  const std::string sha = sha_of("in.mp4");
  // The first three cases have a wrong version, no output hash, and the hash of something else;
  // all give the same message. The last two fail while the text is parsed, and the parser's reason
  // must follow the general message.
  const struct {
    std::string text;
    std::vector<std::string> chain;
  } cases[] = {
      {R"({"version":2,"source_paths":[],"source_hashes":[],"lossy_generations":0,"operation":"edit","output_sha256":")" +
           sha + "\"}",
       {"audio lineage identity/version mismatch"}},
      {R"({"version":1,"source_paths":[],"source_hashes":[],"lossy_generations":0,"operation":"copy"})",
       {"audio lineage identity/version mismatch"}},
      {R"({"version":1,"source_paths":[],"source_hashes":[],"lossy_generations":0,"operation":"copy","output_sha256":"00"})",
       {"audio lineage identity/version mismatch"}},
      {R"({"version":1,"source_paths":[],"source_hashes":[],"lossy_generations":0,"operation":"render","output_sha256":null})",
       {"invalid audio lineage; restore its record, do not treat delivery as original",
        "unknown variant `render`, expected one of `copy`, `edit`, `diagnostic`"}},
      {R"({"version":1,"version":1})",
       {"invalid audio lineage; restore its record, do not treat delivery as original", "duplicate field `version`"}},
  };
  for (const auto& c : cases) {
    std::ofstream(record_file, std::ios::trunc) << c.text;
    // A copy is exempt from the fidelity guard, so a refusal here can only come from the record
    // itself.
    const auto read_back = read({"in.mp4"}, LineageOperation::copy);
    ASSERT_FALSE(read_back.ok()) << c.text;
    const auto& chain = read_back.error().chain();
    // Keeps the iterator range below inside the chain. Further entries after the expected ones are
    // allowed.
    ASSERT_GE(chain.size(), c.chain.size()) << read_back.error().single_line();
    EXPECT_EQ(std::vector<std::string>(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(c.chain.size())),
              c.chain);
  }
}

TEST_F(AudioLineageTest, InputPathsMustStayInTheWorkspace) {
  testing::TempWorkspace outside;
  outside.write("secret.wav", "outside");
  // The link itself lies in the workspace and its path looks ordinary. Only following it to its
  // target shows that it leads outside.
  fs::create_symlink(outside.path("secret.wav"), workspace_.path("link.wav"));
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"../secret.wav", "path traversal is not allowed"},
      {"/etc/hosts", "path must be relative to the configured workspace root"},
      {"link.wav", "audio input escapes workspace"},
      {"missing.wav", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    const auto read_back = read({c.input}, LineageOperation::edit);
    ASSERT_FALSE(read_back.ok()) << c.input;
    EXPECT_EQ(read_back.error().single_line(), c.message);
  }
}

TEST_F(AudioLineageTest, GenerationCountAtItsLimit) {
  const auto output = workspace_.write(".marlet/artifacts/out.mov", "out");
  Lineage lineage;
  // One more generation would wrap this unsigned count round to 0, which would read as a file that
  // was never lossy. The write has to fail instead.
  lineage.lossy_generations = std::numeric_limits<std::uint32_t>::max();
  const auto overflow = write_audio_lineage(artifacts(), output, lineage, true);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().single_line(), "audio generation overflow");
  ::testing::internal::CaptureStderr();
  // A lossless render adds nothing, so a count already at the limit can still be saved.
  ASSERT_TRUE(write_audio_lineage(artifacts(), output, lineage, false).ok());
  ::testing::internal::GetCapturedStderr();
  // Read back through the parser to show that the largest count survives being written as text.
  const auto stored = read_lineage_record(testing::read_file(lineage_record_path(artifacts(), sha256_file(output).value())));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->lossy_generations.value, std::numeric_limits<std::uint32_t>::max());
}

TEST_F(AudioLineageTest, AnExistingRecordIsAcceptedWhenItAgreesAndNeverReplaced) {
  const auto output = workspace_.write(".marlet/artifacts/out.mp4", "same bytes twice");
  Lineage lineage;
  lineage.source_paths = {"a.mov"};
  lineage.lossy_generations = 1;
  ::testing::internal::CaptureStderr();
  // Starts from 1 and adds the lossy render, so the stored count is 2.
  ASSERT_TRUE(write_audio_lineage(artifacts(), output, lineage, true).ok());
  const auto record_file = lineage_record_path(artifacts(), sha256_file(output).value());
  const std::string first = testing::read_file(record_file);

  // A byte-identical render with other sources but the same count: the first record stands.
  Lineage other = lineage;
  other.source_paths = {"b.mov"};
  EXPECT_TRUE(write_audio_lineage(artifacts(), output, other, true).ok());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Zuvo audio: Edit; 2 Zuvo lossy generation(s); lineage saved\n"
            "Zuvo audio: Edit; 2 Zuvo lossy generation(s); lineage saved\n");
  // The same bytes as a lossless render would give a count of 1 against the stored 2. The record
  // cannot hold both, so the write is refused and the first record and the output are left as they
  // were.
  const auto conflict = write_audio_lineage(artifacts(), output, lineage, false);
  ASSERT_FALSE(conflict.ok());
  EXPECT_EQ(conflict.error().single_line(), "conflicting audio lineage; output retained for diagnosis, not approved");
  EXPECT_EQ(testing::read_file(record_file), first);
  EXPECT_TRUE(fs::exists(output));
  EXPECT_TRUE(temp_files().empty());
}

}  // namespace
}  // namespace zuvo
