// Serves generated audition rows with the review server, as the review child will once it
// prepares real ones: a 3-second sine as WAV, M4A and MP3 and one sample of exactly
// 8,000,000 bytes, for a review of a generated source (real SHA-256). Prints the server's
// milestone and ready line on standard output and serves until it is ended.
//
//   zuvo_review_rows_server --workspace DIR [--handoff] [--auto-render]
//                           [--resume SESSION_FOLDER] [--accept-forms]
//                           [--descriptor-limit N] [--stderr-file PATH]
//                           [--response-pace GRACE_MS,BYTES_PER_SECOND]
//
// --accept-forms saves nothing but accepts every form, so the steps after a save run.
// --descriptor-limit lowers this process's descriptor limit just before serving.
// --response-pace replaces the product's pace of a response (its grace and slowest rate),
// so a test sees a trickle reader cut off within seconds.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "base/async.h"
#include "support/media_fixtures.h"
#include "support/temp_workspace.h"
#include "video/audio_review/review_loader.h"
#include "video/engine/engine_context.h"
#include "video/review_ui/review_server.h"
#include "video/workspace/file_stamp.h"

namespace zuvo::testing {
namespace {

constexpr std::uint64_t kLargeSampleBytes = 8'000'000;
constexpr std::string_view kReviewName = "rows-server-review.json";

// An empty optional means the argument was not given, and serving then leaves the matching default
// alone.
struct ProgramOptions {
  std::filesystem::path workspace;
  ReviewServerOptions server;
  bool accept_forms = false;
  std::optional<rlim_t> descriptor_limit;
  std::optional<std::filesystem::path> stderr_file;
  std::optional<std::pair<std::chrono::milliseconds, std::uint64_t>> response_pace;
};

ProgramOptions read_options(int argc, char** argv) {
  ProgramOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Captures `i` by reference and moves it on, so the loop does not read the value again as an
    // argument. It must be called just once per argument.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--workspace") {
      options.workspace = value();
    } else if (arg == "--handoff") {
      options.server.handoff = true;
    } else if (arg == "--auto-render") {
      options.server.auto_render = true;
    } else if (arg == "--resume") {
      options.server.resume_session = value();
    } else if (arg == "--accept-forms") {
      options.accept_forms = true;
    } else if (arg == "--descriptor-limit") {
      // Text that does not start with a number makes std::stoul throw, which main reports like the
      // other argument errors.
      options.descriptor_limit = std::stoul(value());
    } else if (arg == "--stderr-file") {
      options.stderr_file = value();
    } else if (arg == "--response-pace") {
      const std::string pace = value();
      // "500,1000" splits into a grace of 500 ms and a slowest rate of 1000 bytes per second.
      const auto comma = pace.find(',');
      if (comma == std::string::npos) throw std::runtime_error("--response-pace needs GRACE_MS,BYTES_PER_SECOND");
      options.response_pace.emplace(std::chrono::milliseconds(std::stoll(pace.substr(0, comma))),
                                    std::stoull(pace.substr(comma + 1)));
    } else {
      throw std::runtime_error("unknown argument " + std::string(arg));
    }
  }
  // Checked after the loop, so the arguments may come in any order.
  if (options.workspace.empty()) throw std::runtime_error("--workspace is required");
  return options;
}

struct GeneratedSample {
  std::string relative_path;
  std::string mime_type;
};

std::filesystem::path sine_fixture(const std::string& name, const std::vector<std::string>& codec) {
  std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=frequency=523:sample_rate=44100:duration=3"};
  // The codec arguments follow the input, so ffmpeg applies them to the output.
  args.insert(args.end(), codec.begin(), codec.end());
  return cached_fixture({name, args});
}

// The four samples, copied into the workspace's artifacts folder.
std::vector<GeneratedSample> generate_samples(const std::filesystem::path& artifacts) {
  const std::filesystem::path folder = artifacts / "rows-server-samples";
  copy_fixture_file(sine_fixture("rows-server-sine.wav", {"-c:a", "pcm_s16le"}), folder, "sine.wav");
  copy_fixture_file(sine_fixture("rows-server-sine.m4a", {"-c:a", "aac"}), folder, "sine.m4a");
  copy_fixture_file(sine_fixture("rows-server-sine.mp3", {"-c:a", "libmp3lame"}), folder, "sine.mp3");
  // Unsigned 8-bit mono at 8 kHz: 1000 s are just over 8,000,000 bytes, cut to exactly that.
  const auto long_sine = cached_fixture(
      {"rows-server-long.wav",
       {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1000", "-c:a", "pcm_u8", "-ac", "1"}});
  const auto large = copy_fixture_file(long_sine, folder, "large.wav");
  // 8000 samples a second for 1000 s at one byte each fill the 8,000,000 bytes, and the WAV header
  // comes on top. The cut takes bytes from the end and leaves the header as it was written.
  std::filesystem::resize_file(large, kLargeSampleBytes);
  // audition_rows joins these paths to the workspace root, so this prefix must name the same
  // folder as `artifacts`. The order of the list matters too: sample i belongs to event i and row
  // i.
  const std::string prefix = ".marlet/artifacts/rows-server-samples/";
  return {{prefix + "sine.wav", "audio/wav"},
          {prefix + "sine.m4a", "audio/mp4"},
          {prefix + "sine.mp3", "audio/mpeg"},
          {prefix + "large.wav", "audio/wav"}};
}

// A 12 s source with one event per sample; written once per workspace.
std::string write_source_review(const EngineContext& context, const std::vector<GeneratedSample>& samples) {
  const auto source = cached_fixture({"rows-server-source.mov",
                                      {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=12", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=16000:duration=12", "-c:v", "libx264",
                                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}});
  copy_fixture_file(source, context.workspace_root / "media", "talk.mov");
  const std::string review_path = ".marlet/artifacts/" + std::string(kReviewName);
  // An existing review is kept as it is, so what an earlier run saved in it survives a restart.
  // The source is copied before this check and is therefore in place on later runs as well.
  if (std::filesystem::exists(context.workspace_root / review_path)) return review_path;
  Review review;
  review.input_path = "media/talk.mov";
  review.source_sha256 = sha256_file(context.workspace_root / "media/talk.mov").value();
  review.duration_seconds = 12;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The four samples divide the 12 seconds into steps of 3. For i = 2 the sample starts at 6 and
    // its candidate runs from 7.0 to 7.4.
    const double start = 3.0 * static_cast<double>(i);
    review.events.push_back(Event{"event-" + std::to_string(i + 1), Candidate{start + 1, start + 1.4, "breath"},
                                  Decision::pending, samples[i].relative_path, start});
  }
  const auto written = write_review_document(context.artifacts_dir / kReviewName, review);
  if (!written.ok()) throw std::runtime_error("cannot write the review: " + written.error().single_line());
  return review_path;
}

std::vector<AuditionRow> audition_rows(const EngineContext& context, const Review& review,
                                       const std::vector<GeneratedSample>& samples) {
  std::vector<AuditionRow> rows;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Needs at least as many events as samples, in the same order; write_source_review adds one
    // event per sample.
    const Event& event = review.events[i];
    AuditionRow row;
    row.id = "row-" + std::to_string(i + 1);
    row.event_id = event.id;
    row.label = "Breath " + std::to_string(i + 1);
    row.sample_path = samples[i].relative_path;
    row.note = "generated sample";
    // Must stay the same step of 3 seconds that write_source_review uses for its events.
    row.source_start_seconds = 3.0 * static_cast<double>(i);
    row.duration_seconds = 3;
    // The middle of the candidate, counted from the start of the sample: it runs from 1.0 to 1.4.
    row.locator_seconds = 1.2;
    row.candidate_range = ClipRange{event.candidate.start_seconds, event.candidate.end_seconds};
    auto sample = platform::open_read_only(context.workspace_root / samples[i].relative_path);
    if (!sample.ok()) throw std::runtime_error("cannot open a sample: " + sample.error().single_line());
    // The size is asked of the open descriptor, so it belongs to the very file the row holds,
    // whatever happens to the path later.
    const auto status = platform::status_of_open_file(sample->get());
    if (!status.ok()) throw std::runtime_error("cannot read a sample's size: " + status.error().single_line());
    row.sample_size_bytes = status->size_bytes;
    // Comes after the size is read, because the move takes the descriptor out of `sample`. From
    // here it stays open as long as a copy of the row shares it.
    row.sample_file = std::make_shared<const platform::Fd>(std::move(sample).value());
    row.mime_type = samples[i].mime_type;
    // Ten equal ramps of 24 values, rising from 1/24 to 1.
    for (int k = 0; k < 240; ++k) row.peaks.push_back(static_cast<float>((k % 24) + 1) / 24.0f);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Keeps the current review path, so the next page still shows the same document. The selections
// are default ones, one per row of the form, and a token that cannot be made is returned as the
// error.
Result<SavedReviewForm> accept_every_form(const ReviewFormInput& form) {
  SavedReviewForm saved;
  saved.review_path = std::string(form.current_review_path);
  saved.next_form_token = ZUVO_TRY(new_form_token());
  saved.selections.resize(form.rows.size());
  return saved;
}

// Takes the options by value: a coroutine keeps its parameters in its own frame, so they live on
// when it is suspended. The steps depend on each other: the samples must exist before the review
// names them, and the rows are built from the loaded review.
Task<Status> serve_generated_rows(ProgramOptions options) {
  EngineContextOptions context_options;
  auto built = co_await build_engine_context(options.workspace, std::nullopt, context_options);
  if (!built.ok()) co_return std::move(built).error();
  const EngineContext context = std::move(built).value();
  const auto samples = generate_samples(context.artifacts_dir);
  const std::string review_path = write_source_review(context, samples);
  // Reads the review back through the loader instead of reusing the written structure, so the rows
  // follow what is on disk, including a review kept from an earlier run.
  Review review = ZUVO_CO_TRY(load_review_for_source(context, review_path));
  std::vector<AuditionRow> rows = audition_rows(context, review, samples);
  OverviewWaveform overview{std::vector<float>(2000, 0.5f), review.duration_seconds};

  // Starts from the product's hooks and replaces only what an argument asks for, so the rest of
  // the server behaves as usual.
  ReviewServerHooks hooks = product_review_server_hooks();
  if (options.accept_forms) hooks.handle_form = accept_every_form;
  if (options.response_pace) {
    hooks.connection_limits.response_grace = options.response_pace->first;
    hooks.connection_limits.slowest_response_bytes_per_second = options.response_pace->second;
  }
  // Lowered only now, after the samples are open: a lower limit does not close descriptors already
  // held, it only restricts new ones. The hard limit drops too, so an unprivileged process cannot
  // raise it again.
  if (options.descriptor_limit) {
    const rlimit limit{*options.descriptor_limit, *options.descriptor_limit};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) co_return Error::from_errno(errno).context("cannot lower the limit");
  }
  // The rows and the overview already took what they need from the review, which is moved away
  // here. The context stays in this coroutine, which waits for serving to end.
  auto serving = serve_review(context, review_path, std::move(rows), std::move(overview), SelectedRowSet{},
                              std::move(review), options.server, std::move(hooks));
  co_return co_await std::move(serving);
}

}  // namespace
}  // namespace zuvo::testing

int main(int argc, char** argv) {
  using namespace zuvo;
  ::signal(SIGPIPE, SIG_IGN);
  try {
    testing::ProgramOptions options = testing::read_options(argc, argv);
    if (options.stderr_file) {
      // Appending keeps the output of earlier runs. The copy that dup2 makes does not inherit
      // O_CLOEXEC, so child processes can still write to standard error, while the extra
      // descriptor is closed.
      const int file = ::open(options.stderr_file->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) throw std::runtime_error("cannot open the stderr file");
      ::close(file);
    }
    // std::filesystem::canonical fails on a path that does not exist, so the folder is created
    // first.
    std::filesystem::create_directories(options.workspace);
    options.workspace = std::filesystem::canonical(options.workspace);
    Runtime runtime(2);
    const Status outcome = runtime.block_on(testing::serve_generated_rows(std::move(options)));
    runtime.shutdown();
    // Failures returned as a Status end here and thrown ones in the handler below; both print the
    // same "Error: " form and exit with 1.
    if (!outcome.ok()) {
      std::cerr << "Error: " << outcome.error().single_line() << "\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "Error: " << failure.what() << "\n";
    return 1;
  }
}
