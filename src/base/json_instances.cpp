// The one place the JSON value classes are compiled (json.h declares them extern).
#include "base/json.h"

template class nlohmann::basic_json<>;
template class nlohmann::basic_json<nlohmann::ordered_map>;
template class nlohmann::detail::iter_impl<const nlohmann::json>;
template class nlohmann::detail::iter_impl<const nlohmann::ordered_json>;
template class nlohmann::detail::json_ref<nlohmann::json>;
template class nlohmann::detail::json_ref<nlohmann::ordered_json>;
