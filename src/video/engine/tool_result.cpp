/*
 * Packs an outcome into the client's result: a failure becomes ordinary text content flagged by
 * isError, and the performance pointer follows success and failure alike.
 */
#include "video/engine/tool_result.h"

#include "video/performance/performance_report.h"

namespace zuvo {
namespace {

Json text_item(std::string text) { return Json{{"type", "text"}, {"text", std::move(text)}}; }

}  // namespace

Json tool_result(const PerformanceReport& report, const OperationOutcome& outcome) {
  std::string first;
  // Cleared only once to_pretty_json has returned, so an exception while serializing a successful
  // outcome still yields a result marked as an error, carrying the exception's text.
  bool is_error = true;
  if (!outcome.ok()) {
    first = outcome.error().single_line() + std::string(kRetryHint);
  } else {
    try {
      first = to_pretty_json(outcome.value());
      is_error = false;
    } catch (const std::exception& failure) {
      first = std::string("Could not serialize tool result: ") + failure.what();
    }
  }
  OrderedJson pointer;
  pointer["performance_report"] = performance_report_path(report);
  pointer["scope"] = kPerformanceScope;
  return Json{{"content", Json::array({text_item(std::move(first)), text_item(to_compact_json(pointer))})},
              {"isError", is_error}};
}

Json single_text_result(std::string text, bool is_error) {
  return Json{{"content", Json::array({text_item(std::move(text))})}, {"isError", is_error}};
}

}  // namespace zuvo
