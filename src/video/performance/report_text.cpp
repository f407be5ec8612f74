/*
 * Assembles the report's JSON from cached texts. The constructor walks the report's field list
 * once to make a Member per top-level field, and join walks the same list again, finding each
 * Member by position, so both walks must see the same order. In between, the setters keep one text
 * per event, tool call and sample. Whoever changes a list in the content must update its texts
 * before the next join; the asserts compare only the counts, not the entries.
 */
#include "video/performance/report_text.h"

#include <cassert>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/json.h"

namespace zuvo {
namespace {

// The pretty writer puts a list entry two levels deep and a member one level deep.
constexpr std::string_view kEntryIndent = "    ";
constexpr std::string_view kMemberIndent = "  ";

// Tells list fields from plain ones at compile time: only a std::vector counts as a list.
template <class T>
constexpr bool is_list = false;
template <class T>
constexpr bool is_list<std::vector<T>> = true;

// A value pretty-printed on its own, shifted to its place as a list entry. JSON text
// holds no raw line break inside a string, so every line break starts a new line.
std::string entry_text(const OrderedJson& value) {
  const std::string pretty = to_pretty_json(value);
  std::string out;
  // The extra quarter is an estimate of the added indents; a text with many short lines may exceed
  // it, which costs only a reallocation.
  out.reserve(pretty.size() + pretty.size() / 4);
  out += kEntryIndent;
  for (const char c : pretty) {
    out += c;
    if (c == '\n') out += kEntryIndent;
  }
  return out;
}

// With two entries stored, index 2 appends, index 1 replaces, and index 3 makes `at` throw instead
// of leaving a gap.
void set_entry(std::vector<std::string>& entries, std::size_t index, std::string text) {
  if (index == entries.size()) {
    entries.push_back(std::move(text));
  } else {
    entries.at(index) = std::move(text);
  }
}

// Entries already carry their own indent, so only separators and the closing bracket's indent are
// added here. An empty list stays on one line as `[]`.
void join_list(const std::vector<std::string>& entries, std::string& out) {
  if (entries.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ",\n";
    out += entries[i];
  }
  out += '\n';
  out += kMemberIndent;
  out += ']';
}

// Calls `visit(field, index)` for every member of the report, in the file's order.
template <class Visit>
void for_each_member(Visit&& visit) {
  // The comma fold runs strictly left to right, so `index` is the field's position in the tuple.
  std::apply(
      [&](const auto&... field) {
        std::size_t index = 0;
        (visit(field, index++), ...);
      },
      PerformanceReportContent::fields());
}

template <class Field>
using MemberType = typename std::remove_cvref_t<Field>::member_type;

}  // namespace

std::string sample_entry_text(const ResourceSample& sample) { return entry_text(write_record(sample)); }

ReportText::ReportText(const PerformanceReportContent& content) : formatted_(content) {
  // The copy serves only to tell whether a plain value has changed, so the lists are dropped from
  // it; their texts are made from `content` below.
  formatted_.events.clear();
  formatted_.tool_calls.clear();
  formatted_.resource_samples.clear();
  for_each_member([&](const auto& field, std::size_t) {
    using M = MemberType<decltype(field)>;
    Member member;
    member.prefix = std::string(kMemberIndent) + to_compact_json(OrderedJson(std::string(field.name))) + ": ";
    if constexpr (!is_list<M>) member.value_text = to_pretty_json(Codec<M>::write(content.*(field.member)));
    members_.push_back(std::move(member));
  });
  for (const auto& event : content.events) set_event(event);
  for (std::size_t i = 0; i < content.tool_calls.size(); ++i) set_tool_call(i, content.tool_calls[i]);
  for (const auto& sample : content.resource_samples) append_sample(sample_entry_text(sample));
}

// The event's id is also its position in the list, so ids must run from 0 without gaps: id 3 can
// be added only once 0 to 2 are there.
void ReportText::set_event(const StageEvent& event) {
  set_entry(events_, event.id, entry_text(write_record(event)));
}

void ReportText::set_tool_call(std::size_t index, const ToolCallRecord& call) {
  set_entry(tool_calls_, index, entry_text(write_record(call)));
}

void ReportText::append_sample(std::string entry_text) { samples_.push_back(std::move(entry_text)); }

void ReportText::join(const PerformanceReportContent& content, std::string& out) {
  assert(events_.size() == content.events.size());
  assert(tool_calls_.size() == content.tool_calls.size());
  assert(samples_.size() == content.resource_samples.size());
  out.clear();
  out += "{\n";
  bool first = true;
  for_each_member([&](const auto& field, std::size_t index) {
    using M = MemberType<decltype(field)>;
    const M& value = content.*(field.member);
    if constexpr (is_optional<M>::value) {
      // Leaves the visit of this one field before any comma is written. The index still advances,
      // so later fields keep their own Member.
      if (field.omit_when_absent && !value.has_value()) return;
    }
    // Written before a member rather than after it, so an omitted last member leaves no trailing
    // comma.
    if (!first) out += ",\n";
    first = false;
    Member& member = members_[index];
    out += member.prefix;
    if constexpr (std::is_same_v<M, std::vector<StageEvent>>) {
      join_list(events_, out);
    } else if constexpr (std::is_same_v<M, std::vector<ToolCallRecord>>) {
      join_list(tool_calls_, out);
    } else if constexpr (std::is_same_v<M, std::vector<ResourceSample>>) {
      join_list(samples_, out);
    } else {
      static_assert(!is_list<M>, "a new list in the report needs entry texts of its own");
      // The totals change with every event; the host facts never do.
      M& formatted = formatted_.*(field.member);
      // The kept value and its text are replaced together; updating one alone would let a later
      // join write stale text.
      if (!(formatted == value)) {
        formatted = value;
        member.value_text = to_pretty_json(Codec<M>::write(value));
      }
      out += member.value_text;
    }
  });
  out += "\n}";
}

}  // namespace zuvo
