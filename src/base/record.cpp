#include "base/record.h"

#include <cmath>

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
    default: return Json(written);
  }
}

}  // namespace zuvo

namespace zuvo::record_detail {

Error invalid_type(const Json& found, std::string_view expected) {
  return Error("invalid type: " + describe_json_value(found) + ", expected " + std::string(expected),
               ErrorKind::invalid_input);
}

Error invalid_value(const Json& found, std::string_view expected) {
  return Error("invalid value: " + describe_json_value(found) + ", expected " + std::string(expected),
               ErrorKind::invalid_input);
}

std::string expected_names(const std::vector<std::string_view>& names) {
  const auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
  if (names.empty()) return "nothing";
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " or " + quoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

}  // namespace zuvo::record_detail
