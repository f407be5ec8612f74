/*
 * Writes shell scripts that take the place of ffmpeg and ffprobe, and reads back what they logged.
 * Each script is a template whose @KEY@ markers are filled in when it is written. The ffmpeg
 * script sorts each invocation into decode probe, encode probe or run, and logs the kind and
 * process id before it acts. That log, at the path call_log gives, is what the counting and
 * waiting functions and the ffprobe script all read. with_ffmpeg then points an engine context at
 * the script.
 */
#include "support/ffmpeg_standin.h"

#include <signal.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

#include "platform/child_process.h"
#include "support/eventually.h"
#include "support/stub_program.h"

namespace zuvo::testing {
namespace {

// A ZUVO_STANDIN_ variable that is set and not empty wins over the value written in. "-version"
// leaves before the log line, so it is never counted. Hanging uses exec, so the logged id stays
// that of the sleeping process. The last loop shifts each argument off the front and appends its
// translation, which rebuilds the list in order: "-c:v h264_videotoolbox -allow_sw 1 out.mp4"
// becomes "-c:v libx264 out.mp4", and `truncates` puts "-t 0.3" just before out.mp4, since FFmpeg
// applies output options to the file that follows them.
constexpr std::string_view kScript = R"SH(
real="${ZUVO_STANDIN_REAL_FFMPEG:-@REAL@}"
decode="${ZUVO_STANDIN_DECODE_PROBE:-@DECODE@}"
encode="${ZUVO_STANDIN_ENCODE_PROBE:-@ENCODE@}"
run="${ZUVO_STANDIN_RUN:-@RUN@}"
selector=@SELECTOR@
log="@LOG@"

# The engine's start-up check goes to the real FFmpeg whatever the behaviour.
if [ "$1" = "-version" ]; then exec "$real" "$@"; fi

hw_decode=0
hw_encode=0
last=
selected=1
[ -n "$selector" ] && selected=0
for arg do
  case $arg in
    videotoolbox) hw_decode=1 ;;
    h264_videotoolbox) hw_encode=1 ;;
  esac
  case $arg in
    *"$selector"*) selected=1 ;;
  esac
  last=$arg
done
append="@APPEND@"
delay="@DELAY@"
if [ $selected = 0 ]; then run=works; append=; delay=; fi

# The probes write to the null muxer ("-"); everything else is a run.
kind=run
behaviour=$run
if [ "$last" = "-" ] && [ $hw_decode = 1 ]; then kind=decode_probe; behaviour=$decode; fi
if [ "$last" = "-" ] && [ $hw_encode = 1 ]; then kind=encode_probe; behaviour=$encode; fi
echo "$kind $$" >> "$log"

case $kind:$behaviour in
  run:fails)
    # A run into the null muxer ("-") or a pipe has no file to leave behind.
    case $last in -|pipe:*) ;; *) printf 'partial output' > "$last" ;; esac
    echo "stand-in: the render broke off" >&2; exit 1 ;;
  *:fails) echo "stand-in: VideoToolbox is not available on this machine" >&2; exit 1 ;;
  *:hangs) exec sleep 120 ;;
  run:stalls)
    case $last in -|pipe:*) ;; *) printf 'partial output' > "$last" ;; esac
    exec sleep 120 ;;
esac

# Runs only: change a file under the engine's feet, or take a while, then go on.
if [ $kind = run ] && [ -n "$append" ]; then printf 'x' >> "$append"; fi
if [ $kind = run ] && [ -n "$delay" ]; then sleep "$delay"; fi

# Output options for the last argument, the output file.
extra=
case $kind:$behaviour in
  run:truncates) extra="-t 0.3" ;;
  run:misshapes) extra="-s 64x64" ;;
esac
count=$#
position=0
skip=0
for arg do
  shift
  position=$((position + 1))
  if [ $skip = 1 ]; then skip=0; continue; fi
  if [ $position = $count ] && [ -n "$extra" ]; then set -- "$@" $extra; fi
  case $arg in
    videotoolbox) set -- "$@" none ;;
    h264_videotoolbox) set -- "$@" libx264 ;;
    -allow_sw) skip=1 ;;
    *) set -- "$@" "$arg" ;;
  esac
done

"$real" "$@"
status=$?
if [ $hw_decode = 1 ] && [ "$behaviour" != no_evidence ]; then
  echo "[h264 @ 0x5500] Format videotoolbox_vld chosen by get_format()." >&2
fi
if [ $hw_encode = 1 ]; then
  echo "  Stream #0:0 -> #0:0 (h264 (native) -> h264 (h264_videotoolbox))" >&2
fi
exit $status
)SH";

// Polls 3000 times, 0.01 s apart, then starts the real FFprobe whether or not the count was
// reached, so a test cannot hang here. While the log does not exist grep prints nothing, which
// counts as 0. The space after the kind keeps one kind from matching a longer one.
constexpr std::string_view kWaitingFfprobe = R"SH(
waited=0
while [ $waited -lt 3000 ]; do
  seen=$(grep -c "^@KIND@ " "@LOG@" 2>/dev/null)
  [ "${seen:-0}" -ge @COUNT@ ] && break
  sleep 0.01
  waited=$((waited + 1))
done
exec "@REAL@" "$@"
)SH";

// These words must match the case patterns in kScript; one without a pattern there would simply be
// forwarded like "works".
std::string_view word(StandinProbe probe) {
  switch (probe) {
    case StandinProbe::works: return "works";
    case StandinProbe::fails: return "fails";
    case StandinProbe::hangs: return "hangs";
    case StandinProbe::no_evidence: return "no_evidence";
    case StandinProbe::truncates: return "truncates";
    case StandinProbe::misshapes: return "misshapes";
    case StandinProbe::stalls: return "stalls";
  }
  return "works";
}

void replace_all(std::string& text, std::string_view key, std::string_view value) {
  // The search goes on behind the inserted text, so a value that contains its own key is not
  // expanded again and the loop ends.
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
}

std::filesystem::path call_log(const std::filesystem::path& folder) { return folder / "ffmpeg-calls.log"; }

}  // namespace

std::filesystem::path write_ffmpeg_standin(const std::filesystem::path& folder, FfmpegStandin behaviour) {
  auto real = platform::find_program("ffmpeg");
  if (!real.ok()) throw std::runtime_error("the stand-in needs a real ffmpeg on PATH");
  std::string script(kScript);
  replace_all(script, "@REAL@", real->string());
  replace_all(script, "@DECODE@", word(behaviour.decode_probe));
  replace_all(script, "@ENCODE@", word(behaviour.encode_probe));
  replace_all(script, "@RUN@", word(behaviour.run));
  // The selector is the one marker that stands unquoted in the template, so it brings its own
  // shell quoting; the others land inside double quotes, where the shell would still expand a "$"
  // in a path.
  replace_all(script, "@SELECTOR@", shell_quoted(behaviour.run_selector));
  replace_all(script, "@LOG@", call_log(folder).string());
  replace_all(script, "@APPEND@", behaviour.append_byte_to ? behaviour.append_byte_to->string() : "");
  // sleep takes seconds: 250 ms becomes "0.250000". Without a delay the text is empty and the
  // script skips the sleep.
  replace_all(script, "@DELAY@",
              behaviour.run_delay ? std::to_string(behaviour.run_delay->count() / 1000.0) : std::string());
  return write_stub_program(folder / "ffmpeg", script);
}

std::filesystem::path write_ffprobe_after_standin(const std::filesystem::path& folder,
                                                  const std::filesystem::path& standin_folder, std::string_view kind,
                                                  std::size_t count) {
  auto real = platform::find_program("ffprobe");
  if (!real.ok()) throw std::runtime_error("the stand-in needs a real ffprobe on PATH");
  std::string script(kWaitingFfprobe);
  replace_all(script, "@REAL@", real->string());
  replace_all(script, "@KIND@", kind);
  replace_all(script, "@COUNT@", std::to_string(count));
  replace_all(script, "@LOG@", call_log(standin_folder).string());
  return write_stub_program(folder / "ffprobe", script);
}

std::vector<int> standin_pids(const std::filesystem::path& folder, std::string_view kind) {
  // A log that does not exist yet reads as no lines, so the result is empty until the first
  // invocation.
  std::ifstream log(call_log(folder));
  std::vector<int> pids;
  const std::string prefix = std::string(kind) + " ";
  for (std::string line; std::getline(log, line);) {
    if (line.starts_with(prefix)) pids.push_back(std::stoi(line.substr(prefix.size())));
  }
  return pids;
}

std::size_t standin_calls(const std::filesystem::path& folder, std::string_view kind) {
  return standin_pids(folder, kind).size();
}

Task<bool> standin_reached(std::filesystem::path folder, std::string kind, std::size_t count) {
  // The lambda refers to this coroutine's own parameters, which are taken by value and live in its
  // frame until the awaited poll has finished.
  auto reached = eventually_async([&] { return standin_calls(folder, kind) >= count; });
  co_return co_await std::move(reached);
}

// Signal 0 delivers nothing and only tests the id. A zombie still has its id and so is not gone,
// nor is a process that may not be signalled (EPERM).
bool process_is_gone(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool process_has_ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  // The stat file vanishes when the process is reaped, so failing to read it means the process has
  // ended.
  if (!std::getline(stat, line)) return true;
  // pid (comm) state ...: comm may hold spaces, so read after the last ')'.
  const auto close = line.rfind(')');
  // Two past the ")" is the state letter: in "42 (my prog) Z 1" that is "Z", a zombie, which has
  // ended but is not yet reaped.
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

EngineContext with_ffmpeg(const EngineContext& base, const std::filesystem::path& ffmpeg, AccelerationMode decoder,
                          AccelerationMode encoder, std::chrono::milliseconds probe_timeout) {
  EngineContext context = base;
  context.tools.ffmpeg = ffmpeg;
  context.decoder = decoder;
  context.hardware_probe_timeout = probe_timeout;
  // The selector gets the path and bound separately from the context's own fields, so both have to
  // be set to the same values. It keeps running on the executor of `base`.
  context.encoder_selector = EncoderSelector(ffmpeg, encoder, base.encoder_selector.executor(), probe_timeout);
  return context;
}

}  // namespace zuvo::testing
