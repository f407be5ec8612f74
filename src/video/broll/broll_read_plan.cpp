#include "video/broll/broll_read_plan.h"

#include <algorithm>
#include <charconv>
#include <numeric>

#include "video/ffmpeg/ffmpeg_numbers.h"

namespace zuvo {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr int kDecimals = 6;
// A window's entry reads this far past its length: trim counts a window's length from its
// first frame, which may come this late after the window's B-roll start.
constexpr std::int64_t kWindowTailUs = 1'000'000;
// A first-pictures entry reads this far past the first picture, so the picture arrives
// even when the file's other streams run a little ahead of its video.
constexpr std::int64_t kClosingReadUs = 500'000;
// Room on the list's timeline for frames a decoder hands out after an entry's end (it
// holds some back to reorder them) and before a seek point (from the keyframe before it).
constexpr std::int64_t kSettleUs = 1'000'000;
// A picture spans at least this many ticks of the plan's clock, so a picture number written
// as ticks, cut to a whole tick, still reads back as itself.
constexpr std::int64_t kTicksPerPicture = 4;

// Ticks of the B-roll's own time base, rounded as FFmpeg rescales a time into them.
std::int64_t ticks(std::int64_t micros, const BrollSourceTiming& timing) {
  return rescale_nearest(micros, timing.time_base.den, timing.time_base.num * kMicrosPerSecond);
}

// How many ticks of the plan's clock make one of the B-roll's: enough for kTicksPerPicture
// at `rate`, whose picture spans (rate.den * den) / (rate.num * num) ticks.
std::int64_t refinement(const BrollSourceTiming& timing, ExactFrameRate rate) {
  const std::int64_t ticks = rate.den * timing.time_base.den;
  const std::int64_t needed = kTicksPerPicture * rate.num * timing.time_base.num;
  return ticks < needed ? (needed + ticks - 1) / ticks : 1;
}

// Where slot `index` of the rate starts, in microseconds.
std::int64_t slot_micros(std::int64_t index, ExactFrameRate rate) {
  return rescale_nearest(index, rate.den * kMicrosPerSecond, rate.num);
}

std::string micros_text(std::int64_t micros) {
  const bool negative = micros < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(micros) : micros;
  std::string fraction = std::to_string(magnitude % kMicrosPerSecond);
  fraction.insert(0, kDecimals - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / kMicrosPerSecond) + "." + fraction;
}

}  // namespace

std::optional<std::int64_t> decimal_micros(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  const auto point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  std::string fraction(point == std::string_view::npos ? "" : text.substr(point + 1));
  if (whole.empty() || fraction.size() > kDecimals) return std::nullopt;
  fraction.append(kDecimals - fraction.size(), '0');
  const std::string digits = std::string(whole) + fraction;
  std::int64_t value = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || stop != digits.data() + digits.size()) return std::nullopt;
  return negative ? -value : value;
}

std::int64_t graph_micros(double seconds) { return decimal_micros(ffmpeg_seconds(seconds)).value_or(0); }

std::int64_t rescale_nearest(std::int64_t a, std::int64_t b, std::int64_t c) {
  const __int128 product = static_cast<__int128>(a) * b;
  const __int128 half = c / 2;
  return static_cast<std::int64_t>(product >= 0 ? (product + half) / c : -((-product + half) / c));
}

std::uint64_t window_pictures(const std::vector<BrollPlacement>& placements, std::size_t index,
                              ExactFrameRate rate) {
  const std::int64_t start = graph_micros(placements[index].start_seconds);
  const std::int64_t span = graph_micros(placements[index].end_seconds) - start;
  // The last slot at or before the window's end.
  const auto last = static_cast<std::int64_t>(static_cast<__int128>(std::max<std::int64_t>(span, 0)) * rate.num /
                                              (static_cast<__int128>(rate.den) * kMicrosPerSecond));
  std::int64_t count = last + 1;
  if (index + 1 < placements.size()) {
    // A picture's time is cut to the microsecond, so one within a microsecond of the next
    // window's first could come after it.
    const std::int64_t next = graph_micros(placements[index + 1].start_seconds);
    while (count > 1 && start + slot_micros(count - 1, rate) >= next - 1) --count;
  }
  return static_cast<std::uint64_t>(count);
}

TimeBase BrollReadPlan::clock() const {
  if (refine == 1) return b_roll_clock;
  const std::int64_t common = std::gcd(b_roll_clock.num, b_roll_clock.den * refine);
  return {b_roll_clock.num / common, b_roll_clock.den * refine / common};
}

BrollReadPlan plan_broll_reads(const std::vector<BrollPlacement>& placements, const BrollSourceTiming& timing,
                               ExactFrameRate rate, const std::vector<std::optional<BrollStill>>& stills) {
  BrollReadPlan plan;
  plan.refine = refinement(timing, rate);
  plan.b_roll_clock = timing.time_base;
  // A time in ticks of the plan's clock.
  const auto fine = [&](std::int64_t micros) {
    return rescale_nearest(micros, timing.time_base.den * plan.refine, timing.time_base.num * kMicrosPerSecond);
  };
  // Past an entry's end its decoder may still hand out what it held back to reorder.
  const std::int64_t settle = kSettleUs + timing.reorder_room_us;
  // The file's first pictures lie this far into a first-pictures entry.
  const std::int64_t video_lead = timing.video_start_us - timing.file_start_us;
  std::int64_t position = 0;
  const auto add_first_pictures = [&](std::int64_t next_window_b_roll_start) {
    const std::int64_t duration = next_window_b_roll_start + video_lead + kClosingReadUs + settle;
    plan.entries.push_back({std::nullopt, timing.video_start_us + kClosingReadUs, duration});
    const std::int64_t read_end = position + video_lead + kClosingReadUs + kSettleUs / 2;
    position += duration;
    return read_end;
  };
  plan.lead_read_end_pts = fine(add_first_pictures(graph_micros(placements.front().b_roll_start_seconds)));
  for (std::size_t k = 0; k < placements.size(); ++k) {
    const auto& p = placements[k];
    const std::int64_t b_roll_start = graph_micros(p.b_roll_start_seconds);
    const std::int64_t length = graph_micros(p.end_seconds - p.start_seconds);
    const std::int64_t b_roll_at = b_roll_start + timing.read_start_us;
    const std::optional<BrollStill> still = k < stills.size() ? stills[k] : std::nullopt;
    const std::int64_t read_from =
        still ? std::min(b_roll_at, rescale_nearest(still->start_ticks, timing.time_base.num * kMicrosPerSecond,
                                                    timing.time_base.den))
              : b_roll_at;
    const std::int64_t inpoint = broll_seek_point(timing, read_from);
    const std::int64_t duration = (b_roll_at - inpoint) + length + kWindowTailUs + settle;
    plan.entries.push_back({inpoint, b_roll_at + length + kWindowTailUs, duration});

    BrollWindowRead window;
    // FFmpeg moves the frames of a list entry by (entry start - inpoint), rounded to the
    // B-roll's ticks, and a plain input's by minus its read start; trim then keeps the frames
    // from the B-roll start on.
    const std::int64_t moved = ticks(position - inpoint, timing);
    window.first_pts = (moved - ticks(-timing.read_start_us, timing)) * plan.refine + fine(b_roll_start);
    if (still) window.still_fence_pts = (moved + still->fence_ticks) * plan.refine;
    window.closing_pts = fine(position + duration - kSettleUs / 2);
    window.pictures = window_pictures(placements, k, rate);
    position += duration;
    const bool last = k + 1 == placements.size();
    const std::int64_t read_end =
        add_first_pictures(last ? 0 : graph_micros(placements[k + 1].b_roll_start_seconds));
    window.read_end_pts = fine(read_end);
    plan.windows.push_back(window);
  }
  return plan;
}

void move_by_list_start(BrollReadPlan& plan, const BrollSourceTiming& timing, std::int64_t list_start_us) {
  const std::int64_t moved = ticks(-list_start_us, timing) * plan.refine;
  if (moved == 0) return;
  plan.lead_read_end_pts += moved;
  for (auto& window : plan.windows) {
    window.first_pts += moved;
    window.closing_pts += moved;
    window.read_end_pts += moved;
    if (window.still_fence_pts) *window.still_fence_pts += moved;
  }
}

std::string broll_concat_list(const BrollReadPlan& plan, std::string_view file_name) {
  std::string list = "ffconcat version 1.0\n";
  for (const auto& entry : plan.entries) {
    list += "file " + std::string(file_name) + "\n";
    if (entry.inpoint_us) list += "inpoint " + micros_text(*entry.inpoint_us) + "\n";
    list += "outpoint " + micros_text(entry.outpoint_us) + "\n";
    list += "duration " + micros_text(entry.duration_us) + "\n";
  }
  return list;
}

}  // namespace zuvo
