# Writes a C++ file that holds files of the source tree as byte arrays, so
# that the program carries them: the report page's template, style and
# script, and the chart library.
#
#   cmake -DOUTPUT=file.cpp -DNAMES="kA;kB" -DFILES="a.html;b.js" -P embed.cmake
set(text "// Made by report/embed.cmake at build time; do not edit.\n#include \"app/report_assets.h\"\n\nnamespace report_assets {\nnamespace {\n")
set(views "")
foreach(name file IN ZIP_LISTS NAMES FILES)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND text "const unsigned char ${name}_bytes[] = {${hex}0};\n")
  string(APPEND views "const std::string_view ${name}(reinterpret_cast<const char*>(${name}_bytes), ${size});\n")
endforeach()
string(APPEND text "}  // namespace\n\n${views}\n}  // namespace report_assets\n")
# Only a changed text touches the file, so that nothing is built again for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
