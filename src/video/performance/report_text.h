// The report file's text, kept in pieces so that a rewrite copies bytes instead
// of formatting the whole content again. A finished event, a closed tool call
// and an appended sample never change, so each keeps the text the pretty
// writer gives it at its place in the file; an entry is formatted again only
// when it changes, and a top-level value only when it differs from the last one
// formatted. Joining the pieces gives exactly the bytes of the whole content
// pretty-printed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "video/performance/performance_records.h"

namespace zuvo {

class ReportText {
 public:
  // Every entry and value of `content` formatted once.
  explicit ReportText(const PerformanceReportContent& content);

  // The text of the event with this id, appended when it is the next one.
  void set_event(const StageEvent& event);
  // The text of the tool call at `index`, appended when it is the next one.
  void set_tool_call(std::size_t index, const ToolCallRecord& call);
  // Appends a sample's text, made by `sample_entry_text`.
  void append_sample(std::string entry_text);

  // The whole file for `content`, whose lists these pieces follow, into `out`
  // (whose storage is reused).
  void join(const PerformanceReportContent& content, std::string& out);

 private:
  // One top-level member: `  "key": ` and, for a plain value, its last text.
  struct Member {
    std::string prefix;
    std::string value_text;
  };

  std::vector<Member> members_;
  // The plain values last formatted; its lists stay empty.
  PerformanceReportContent formatted_;
  std::vector<std::string> events_;
  std::vector<std::string> tool_calls_;
  std::vector<std::string> samples_;
};

// A sample's text as an entry of `resource_samples`. Pure, so it can be made
// before the report's mutex is taken.
std::string sample_entry_text(const ResourceSample& sample);

}  // namespace zuvo
