/*
 * Turns written values into generic JSON and words the errors that record readers return. A failed
 * read passes its error up while each enclosing reader adds a step to the trail; place_read_error
 * then follows that trail through the text's recorded places and appends a position to the
 * message.
 */
#include "base/record.h"

#include <cmath>

#include "base/text.h"

namespace zuvo {

Json to_generic_value(const OrderedJson& written) {
  switch (written.type()) {
    case OrderedJson::value_t::object: {
      Json out = Json::object();
      for (const auto& [key, value] : written.items()) out[key] = to_generic_value(value);
      return out;
    }
    case OrderedJson::value_t::array: {
      Json out = Json::array();
      for (const auto& value : written) out.push_back(to_generic_value(value));
      return out;
    }
    case OrderedJson::value_t::number_float: {
      const double number = written.get<double>();
      return std::isfinite(number) ? Json(number) : Json(nullptr);
    }
    // Only leaves get here. Containers are rebuilt above, since converting one whole would skip
    // the check on the floats inside it.
    default: return Json(written);
  }
}

}  // namespace zuvo

namespace zuvo::record_detail {

Error invalid_type(const Json& found, std::string_view expected) {
  return Error("invalid type: " + describe_json_value(found) + ", expected " + std::string(expected),
               ErrorKind::invalid_input);
}

// For input of an accepted kind that does not fit, such as 300 read as u8.
Error invalid_value(const Json& found, std::string_view expected) {
  return Error("invalid value: " + describe_json_value(found) + ", expected " + std::string(expected),
               ErrorKind::invalid_input);
}

std::string expected_names(const std::vector<std::string_view>& names) {
  // Reached by a closed record without fields, for example.
  if (names.empty()) return "nothing";
  if (names.size() == 1) return in_backticks(names[0]);
  if (names.size() == 2) return in_backticks(names[0]) + " or " + in_backticks(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += in_backticks(names[i]);
  }
  return out;
}

}  // namespace zuvo::record_detail

namespace zuvo::record_detail {

void place_read_error(Error& error, std::string_view text, const JsonTextPlace& place, ReadTrail trail) {
  const JsonTextPlace* at = &place;
  // Gathered innermost first; walked from the outer value down.
  for (auto step = trail.steps.rbegin(); step != trail.steps.rend(); ++step) {
    const JsonTextPlace* next = nullptr;
    if (const auto* key = std::get_if<std::string>(&*step)) {
      // No early exit: if a key repeats, its last member is taken.
      for (const auto& member : at->members) {
        if (member.first == *key) next = &member.second;
      }
    } else {
      const std::size_t index = std::get<std::size_t>(*step);
      if (index < at->elements.size()) next = &at->elements[index];
    }
    // The value itself is the best place left when a step names nothing in the text.
    if (next == nullptr) {
      // The point described the value not found, so it is reset to suit the enclosing one.
      trail.point = ReadTrail::Point::value_last;
      break;
    }
    at = next;
  }
  // A missing field adds no step, so it is placed at the end of its object.
  std::size_t offset = at->last;
  if (trail.point == ReadTrail::Point::key_last) offset = at->key_last;
  if (trail.point == ReadTrail::Point::value_first) offset = at->first;
  // With two fields, [1,2,3] gives step 2 and value_first, hence the start of the 3.
  const std::string message = trail.trailing_elements ? std::string("trailing characters") : error.message();
  error.set_message(message + text_position_suffix(text, offset));
}

}  // namespace zuvo::record_detail
