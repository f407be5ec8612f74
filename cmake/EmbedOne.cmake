# Writes OUTPUT, a C++ source defining `zuvo::embedded::SYMBOL()` over the bytes of INPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
"#include <string_view>\n"
"namespace zuvo::embedded {\n"
"namespace { constexpr unsigned char kBytes[] = {${bytes} 0x00}; }\n"
"std::string_view ${SYMBOL}() { return {reinterpret_cast<const char*>(kBytes), ${byte_count}}; }\n"
"}  // namespace zuvo::embedded\n")
