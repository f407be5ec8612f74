/*
 * Reads processor, memory, swap and load figures of a Linux host. The class at the centre fetches
 * the text of /proc files or asks libc, and hands the text to parse functions that touch no system
 * state and so also work on any text given to them. Those split it into lines and fields as views,
 * without copying, and turn the fields into numbers. Text that does not fit is an invalid_input
 * error, while a figure libc cannot give is unsupported, except for the page size, which has a
 * default.
 */
#include "platform/host_stats.h"

#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <string>

#include "platform/files.h"

namespace zuvo::platform {
namespace {

// /proc/stat grows with the processor count; this is far beyond any real host.
constexpr std::size_t kProcFileMaxBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kMeminfoUnitBytes = 1024;  // every figure there is in kB

Result<std::string> read_proc_file(const char* path) {
  auto file = open_read_only(path);
  if (!file.ok()) return std::move(file).error().context(std::string("cannot open ") + path);
  // Read up to the end or the limit rather than by size, because /proc files report a size of 0.
  return read_up_to(file->get(), kProcFileMaxBytes).context_with([&] { return std::string("cannot read ") + path; });
}

// The fields are views into `line`, so its text must outlive them. A run of blanks counts as one
// gap: "cpu0  12 5" gives "cpu0", "12" and "5".
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    const auto end = line.find_first_of(" \t");
    fields.push_back(line.substr(0, end));
    line = end == std::string_view::npos ? std::string_view() : line.substr(end);
  }
  return fields;
}

// The whole text must be the number: "12x", an empty text and a value too large for T are all
// refused.
template <class T>
bool parse_number(std::string_view text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// A newline ends a line rather than starting one, so "a\nb\n" gives two lines, not three. An empty
// line in between stays as an empty view.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    lines.push_back(text.substr(0, newline));
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
  }
  return lines;
}

// Name to bytes, from lines such as "MemFree:  123456 kB".
Result<std::map<std::string_view, std::uint64_t>> meminfo_bytes(std::string_view text) {
  // The keys are views into `text`, so the map must not outlive it.
  std::map<std::string_view, std::uint64_t> figures;
  for (const auto line : lines_of(text)) {
    const auto fields = fields_of(line);
    // Lines without a name and a value are passed over, but a named line whose value is no number
    // fails the whole parse.
    if (fields.size() < 2 || !fields[0].ends_with(':')) continue;
    std::uint64_t value = 0;
    if (!parse_number(fields[1], value)) {
      return Error("malformed /proc/meminfo line: " + std::string(line), ErrorKind::invalid_input);
    }
    const bool in_kilobytes = fields.size() > 2 && fields[2] == "kB";
    // The colon is cut from the key, and "MemFree: 2 kB" is stored as 2048. Lines without a unit,
    // such as the huge page counts, keep their number. If a name comes twice, the later line wins.
    figures[fields[0].substr(0, fields[0].size() - 1)] = in_kilobytes ? value * kMeminfoUnitBytes : value;
  }
  return figures;
}

// For figures without which the result would be wrong: a missing line is an error, where
// optional_figure gives 0.
Result<std::uint64_t> required_figure(const std::map<std::string_view, std::uint64_t>& figures,
                                      std::string_view name) {
  const auto found = figures.find(name);
  if (found == figures.end()) {
    return Error("/proc/meminfo has no " + std::string(name) + " line", ErrorKind::invalid_input);
  }
  return found->second;
}

// For figures that not every kernel lists, such as Zswap; the caller cannot tell a missing line
// from a real 0.
std::uint64_t optional_figure(const std::map<std::string_view, std::uint64_t>& figures, std::string_view name) {
  const auto found = figures.find(name);
  return found == figures.end() ? 0 : found->second;
}

class LinuxHostStats final : public HostStats {
 public:
  std::uint64_t page_size_bytes() override {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
  }

  Result<std::vector<ProcessorTicks>> processor_ticks() override {
    return parse_proc_stat(ZUVO_TRY(read_proc_file("/proc/stat")));
  }

  Result<VmPageCounts> vm_page_counts() override {
    return parse_meminfo_pages(ZUVO_TRY(read_proc_file("/proc/meminfo")), page_size_bytes());
  }

  // Reads the file again rather than sharing the text with vm_page_counts, so the two results come
  // from different moments.
  Result<SwapUsage> swap_usage() override { return parse_meminfo_swap(ZUVO_TRY(read_proc_file("/proc/meminfo"))); }

  Result<std::uint64_t> memory_size_bytes() override {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    if (pages <= 0) return Error("the physical memory size is unknown", ErrorKind::unsupported);
    // For example, 2097152 pages of 4096 bytes make 8 GiB.
    return static_cast<std::uint64_t>(pages) * page_size_bytes();
  }

  Result<LoadAverages> load_averages() override {
    LoadAverages loads{};
    // getloadavg returns how many averages it filled in, or -1; fewer than asked for counts as a
    // failure.
    if (::getloadavg(loads.data(), static_cast<int>(loads.size())) != static_cast<int>(loads.size())) {
      return Error("the load averages are unavailable", ErrorKind::unsupported);
    }
    return loads;
  }
};

}  // namespace

std::shared_ptr<HostStats> system_host_stats() { return std::make_shared<LinuxHostStats>(); }

Result<std::vector<ProcessorTicks>> parse_proc_stat(std::string_view text) {
  // Columns after "cpuN": user nice system idle iowait irq softirq steal guest guest_nice.
  // Interrupt time is kernel work (system) and I/O wait is idle; stolen time
  // ran someone else's guest and counts as neither. Guest time is already in user.
  enum Column { user, nice, system, idle, iowait, irq, softirq, column_count };
  // `idle` has index 3, so four columns must be there. The later ones may be missing and then
  // count as 0.
  constexpr std::size_t kRequiredColumns = idle + 1;

  std::vector<ProcessorTicks> processors;
  for (const auto line : lines_of(text)) {
    const auto fields = fields_of(line);
    // A bare "cpu", three characters long, is the total over all processors; counting it would
    // double every figure.
    if (fields.empty() || !fields[0].starts_with("cpu") || fields[0].size() == 3) continue;
    ProcessorTicks ticks;
    const auto malformed = [&] {
      return Error("malformed /proc/stat line: " + std::string(line), ErrorKind::invalid_input);
    };
    if (!parse_number(fields[0].substr(3), ticks.processor) || fields.size() < 1 + kRequiredColumns) {
      return malformed();
    }
    std::uint64_t columns[column_count] = {};
    // fields[0] is the name, so column i sits in field i + 1. The loop ends after softirq and
    // leaves the stolen and guest columns unread.
    for (std::size_t i = 0; i < column_count && i + 1 < fields.size(); ++i) {
      if (!parse_number(fields[i + 1], columns[i])) return malformed();
    }
    ticks.user = columns[user];
    ticks.nice = columns[nice];
    // A line "cpu0 100 5 40 900 10 2 3" gives user 100, nice 5, system 40 + 2 + 3 = 45 and idle
    // 900 + 10 = 910.
    ticks.system = columns[system] + columns[irq] + columns[softirq];
    ticks.idle = columns[idle] + columns[iowait];
    processors.push_back(ticks);
  }
  if (processors.empty()) return Error("/proc/stat lists no processor", ErrorKind::invalid_input);
  return processors;
}

Result<VmPageCounts> parse_meminfo_pages(std::string_view text, std::uint64_t page_size_bytes) {
  const auto figures = ZUVO_TRY(meminfo_bytes(text));
  // Checked before any figure is converted, since each conversion divides by it.
  if (page_size_bytes == 0) return Error("the page size is 0", ErrorKind::invalid_input);
  // Rounds down to whole pages: 10 kB is 10240 bytes, which gives 2 pages of 4096.
  const auto pages = [&](std::uint64_t bytes) { return bytes / page_size_bytes; };
  // macOS terms: wired is memory the kernel cannot give back (locked pages and
  // its own unreclaimable structures); purgeable is what it drops on demand
  // (reclaimable slab); the compressor is zswap's pool; Linux has no speculative pages.
  VmPageCounts counts;
  counts.free = pages(ZUVO_TRY(required_figure(figures, "MemFree")));
  counts.active = pages(ZUVO_TRY(required_figure(figures, "Active")));
  counts.inactive = pages(ZUVO_TRY(required_figure(figures, "Inactive")));
  // The four figures are added as bytes and divided once, so less than one page is lost for the
  // sum instead of up to one for each.
  counts.wired = pages(optional_figure(figures, "Unevictable") + optional_figure(figures, "SUnreclaim") +
                       optional_figure(figures, "KernelStack") + optional_figure(figures, "PageTables"));
  counts.purgeable = pages(optional_figure(figures, "SReclaimable"));
  counts.compressor = pages(optional_figure(figures, "Zswap"));
  counts.speculative = 0;
  return counts;
}

// The figures stay in bytes, so no page size is needed. A host without swap lists both lines with
// 0, which is a valid result and not an error.
Result<SwapUsage> parse_meminfo_swap(std::string_view text) {
  const auto figures = ZUVO_TRY(meminfo_bytes(text));
  SwapUsage swap;
  swap.total_bytes = ZUVO_TRY(required_figure(figures, "SwapTotal"));
  swap.available_bytes = ZUVO_TRY(required_figure(figures, "SwapFree"));
  return swap;
}

}  // namespace zuvo::platform
