# Writes a C++ table of the English texts of a Qt translation source (.ts), for a program that shows
# Tolvane's texts without Qt. Run at build time:
#   cmake -DTS=file.ts -DCONTEXTS=A,B -DOUTPUT=table.cpp -DNAMESPACE=ns -DINCLUDE=header.h -P TsTextTable.cmake
# The output defines `const EnglishText kEnglishTexts[]` and `kEnglishTextCount` in NAMESPACE, each entry
# {context, source, translation} for the messages of CONTEXTS that have a finished translation (a plural
# message has none in this form and is left out). The struct EnglishText comes from the header INCLUDE.
cmake_minimum_required(VERSION 3.25)
foreach(var TS CONTEXTS OUTPUT NAMESPACE INCLUDE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "TsTextTable.cmake: ${var} is not set")
  endif()
endforeach()

string(REPLACE "," ";" CONTEXTS "${CONTEXTS}")
file(READ "${TS}" ts)
# CMake lists split at ";", but not inside square brackets: park the texts' own semicolons and brackets on
# control characters while the file is cut into a list of contexts and each context into a list of
# messages (a text with a lone "[" would otherwise join every message after it into one).
string(ASCII 2 semicolon)
string(ASCII 3 openBracket)
string(ASCII 4 closeBracket)
string(REPLACE ";" "${semicolon}" ts "${ts}")
string(REPLACE "[" "${openBracket}" ts "${ts}")
string(REPLACE "]" "${closeBracket}" ts "${ts}")

function(decode_text text out)
  if(text MATCHES "&#")
    message(FATAL_ERROR "TsTextTable.cmake: a numeric character reference in ${TS}: ${text}")
  endif()
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "${openBracket}" "[" text "${text}")
  string(REPLACE "${closeBracket}" "]" text "${text}")
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  if(text MATCHES "\\)tolvane\"")
    message(FATAL_ERROR "TsTextTable.cmake: a text holds the raw string's delimiter: ${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(entries "")
set(count 0)
string(REPLACE "<context>" ";" contexts "${ts}")
list(POP_FRONT contexts) # what stands before the first context
foreach(context IN LISTS contexts)
  if(NOT context MATCHES "<name>([^<]*)</name>")
    message(FATAL_ERROR "TsTextTable.cmake: a context without a name in ${TS}")
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(NOT name IN_LIST CONTEXTS)
    continue()
  endif()
  string(REPLACE "<message" ";" messages "${context}")
  list(POP_FRONT messages)
  foreach(msg IN LISTS messages)
    if(NOT msg MATCHES "<source>([^<]*)</source>")
      message(FATAL_ERROR "TsTextTable.cmake: a message without a source in context ${name}")
    endif()
    decode_text("${CMAKE_MATCH_1}" source)
    if(NOT msg MATCHES "<translation>([^<]+)</translation>")
      continue() # unfinished, vanished, or plural forms
    endif()
    decode_text("${CMAKE_MATCH_1}" translation)
    string(APPEND entries "    {\"${name}\", R\"tolvane(${source})tolvane\", R\"tolvane(${translation})tolvane\"},\n")
    math(EXPR count "${count} + 1")
  endforeach()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "TsTextTable.cmake: no translated text of ${CONTEXTS} in ${TS}")
endif()

set(text "// Generated from ${TS} by cmake/TsTextTable.cmake; do not edit.\n")
string(APPEND text "#include \"${INCLUDE}\"\n\n#include <iterator>\n\nnamespace ${NAMESPACE} {\n\n")
# Declared extern first: a const object at namespace scope would otherwise be private to this file.
string(APPEND text "extern const EnglishText kEnglishTexts[];\nextern const std::size_t kEnglishTextCount;\n\n")
string(APPEND text "const EnglishText kEnglishTexts[] = {\n${entries}};\n")
string(APPEND text "const std::size_t kEnglishTextCount = std::size(kEnglishTexts);\n\n} // namespace ${NAMESPACE}\n")
# Rewritten only when it changes, so that an edit of another context rebuilds nothing.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
