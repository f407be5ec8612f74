// Records read from JSON text: every reading error names where the reader found it.
#include <gtest/gtest.h>

#include "base/record.h"

namespace zuvo {
namespace {

struct Window {
  double start = 0;
  double end = 0;
  static constexpr std::string_view record_name = "Window";
  static constexpr bool sequence_form = true;
  static constexpr auto fields() {
    return std::tuple{field("start", &Window::start, "Start."), field("end", &Window::end, "End.")};
  }
  static Status validate(const Window& window) {
    if (window.end <= window.start) return Error("end must be after start");
    return {};
  }
};

struct Layer {
  std::string name;
  std::vector<Window> windows;
  std::optional<Window> focus;
  static constexpr std::string_view record_name = "Layer";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{field("name", &Layer::name, "Name."), field("windows", &Layer::windows, "Windows."),
                      field("focus", &Layer::focus, "Focus.")};
  }
};

enum class Finish { matte, gloss };

}  // namespace

template <>
struct EnumInfo<Finish> {
  static constexpr std::string_view name = "Finish";
  static constexpr std::array values{EnumValue<Finish>{Finish::matte, "matte"},
                                     EnumValue<Finish>{Finish::gloss, "gloss"}};
};

namespace {

// A tagged union with one closed case, its fields beside the tag.
struct Paint {
  Finish finish = Finish::matte;
  U8 coats{1};
  static constexpr std::string_view tag = "paint";
  static constexpr std::string_view record_name = "Paint";
  static constexpr bool closed = true;
  static constexpr auto fields() {
    return std::tuple{field("finish", &Paint::finish, ""), field("coats", &Paint::coats, "")};
  }
};

struct Coating {
  using Cases = std::variant<Paint>;
  Cases value;
  static constexpr std::string_view union_name = "Coating";
  static constexpr std::string_view tag_field = "kind";
};

struct Panel {
  Coating coating;
  static constexpr std::string_view record_name = "Panel";
  static constexpr auto fields() { return std::tuple{field("coating", &Panel::coating, "")}; }
};

std::string outcome(std::string_view text) {
  const auto read = read_record_text<Layer>(text);
  return read.ok() ? "ok" : read.error().single_line();
}

TEST(RecordTextTest, ErrorsDeepInsideNameTheValueTheyConcern) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"name": "a", "windows": [{"start": 0, "end": 1}, [2, 3]], "focus": null})", "ok"},
      // The second window's end: after the offending value.
      {"{\"name\": \"a\",\n \"windows\": [\n  {\"start\": 0, \"end\": 1},\n  {\"start\": 2, \"end\": true}\n ]}",
       "invalid type: boolean `true`, expected f64 at line 4 column 26"},
      // A check of the whole window: at its end.
      {"{\"name\": \"a\", \"windows\": [\n  {\"start\": 5, \"end\": 1}\n]}", "end must be after start at line 2 column 24"},
      // A member missing in a nested record: at the end of that object.
      {"{\"name\": \"a\", \"windows\": [], \"focus\": {\"start\": 1\n}}", "missing field `end` at line 2 column 1"},
      // Too many elements in a nested sequence form: at the first extra one.
      {"{\"name\": \"a\", \"windows\": [[1, 2, 3]]}", "trailing characters at line 1 column 34"},
      {"{\"name\": \"a\", \"windows\": [[1]]}", "invalid length 1, expected struct Window with 2 elements at line 1 column 29"},
      // A key the closed record does not define: just after the key.
      {"{\"name\": \"a\",\n   \"colour\": 1, \"windows\": []}",
       "unknown field `colour`, expected one of `name`, `windows`, `focus` at line 2 column 11"},
      {"{\"name\": \"a\", \"windows\": {}}", "invalid type: map, expected a sequence at line 1 column 27"},
      // A key repeated in a nested object.
      {"{\"name\": \"a\", \"windows\": [{\"start\": 0,\n\"start\": 1}]}", "duplicate field `start` at line 2 column 7"},
      // Keys with escapes are matched by their text.
      {R"({"na\u006de": 5, "windows": []})", "invalid type: integer `5`, expected a string at line 1 column 15"},
      // A byte-order mark, which the parser passes over, still counts in the column.
      {"\xEF\xBB\xBF{\"name\": 1, \"windows\": []}", "invalid type: integer `1`, expected a string at line 1 column 13"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

TEST(RecordTextTest, ErrorsInTaggedUnionsAndEnumerationsNameTheirPlace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"coating": {"coats": 2, "kind": "paint", "finish": {"gloss": null}}})", "ok"},
      // The tag's value, wherever the tag stands.
      {"{\"coating\": {\"coats\": 2,\n \"kind\": \"lacquer\"}}",
       "unknown variant `lacquer`, expected `paint` at line 2 column 18"},
      {"{\"coating\": {\"kind\": 3}}", "invalid type: integer `3`, expected variant identifier at line 1 column 22"},
      // A field of the case, and a key the closed case does not define.
      {"{\"coating\": {\"kind\": \"paint\",\n \"coats\": 300}}",
       "invalid value: integer `300`, expected u8 at line 2 column 13"},
      {"{\"coating\": {\"kind\": \"paint\", \"brush\": 1}}",
       "unknown field `brush`, expected `finish` or `coats` at line 1 column 37"},
      // The value of an enumeration's one-key map.
      {"{\"coating\": {\"kind\": \"paint\",\n \"finish\": {\"gloss\": 1}}}",
       "invalid type: integer `1`, expected unit variant at line 2 column 22"},
      {"{\"coating\": {\"kind\": \"paint\", \"finish\": {}}}",
       "invalid value: map, expected map with a single key at line 1 column 42"},
  };
  for (const auto& [text, expected] : cases) {
    const auto read = read_record_text<Panel>(text);
    EXPECT_EQ(read.ok() ? "ok" : read.error().single_line(), expected) << text;
  }
}

TEST(RecordTextTest, SyntaxAndDepthErrorsKeepTheirForm) {
  for (const std::string& text : {std::string("{\"name\": \"a\",\n \"windows\": [1,]}"), std::string(300, '[')}) {
    EXPECT_EQ(outcome(text), parse_json_strict(text).error().single_line());
  }
  EXPECT_EQ(outcome("{\"name\": \"a\", \"windows\": []} x"), parse_json_strict("{\"name\": \"a\", \"windows\": []} x").error().single_line());
}

}  // namespace
}  // namespace zuvo
