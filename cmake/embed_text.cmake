# Turns text files into std::string_view constants named after the files
# (page.html -> PAGE_HTML) in one generated source file.
set(content "// Generated from web/page at build time; edit the files there.\n#include <string_view>\n\nnamespace quillbay::page {\n")
string(REPLACE "|" ";" INPUTS "${INPUTS}")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME)
  string(TOUPPER ${name} symbol)
  string(REPLACE "." "_" symbol ${symbol})
  file(READ ${input} text)
  string(APPEND content "extern const std::string_view ${symbol};\nconst std::string_view ${symbol} = R\"QBEMBED(${text})QBEMBED\";\n")
endforeach()
string(APPEND content "}  // namespace quillbay::page\n")
file(WRITE ${OUTPUT} "${content}")
