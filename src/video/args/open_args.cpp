/*
 * Binds the generic record reader, schema builder and value writer to OpenArgs, with null
 * arguments read as an empty object.
 */
#include "video/args/open_args.h"

namespace zuvo {

Result<OpenArgs> parse_open_args(const Json& arguments) {
  return read_record<OpenArgs>(arguments.is_null() ? Json::object() : arguments);
}

Json open_args_schema_definitions() { return schema_definitions<ReviewTrigger, CandidateTriage>(); }

Json open_args_value(const OpenArgs& args) { return generic_value_of(args); }

}  // namespace zuvo
