# Turns a file into a C++ function that returns its bytes, so a program
# serves it from memory and never reads it at run time:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DFUNCTION=Name -P embed.cmake
foreach(v INPUT OUTPUT NAMESPACE FUNCTION)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "embed.cmake: ${v} not given")
  endif()
endforeach()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new "// Made from ${INPUT} by cmake/embed.cmake; do not edit.
#include <string_view>

namespace ${NAMESPACE} {
namespace {
constexpr char kBytes[] = {
    ${bytes}};
} // namespace

std::string_view ${FUNCTION}() {
    return {kBytes, ${size}};
}

} // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
