#pragma once

#include <cstddef>

namespace tolvane::cli {

// One text of the interface with its English translation, from the translation sources; the table is
// generated at build time (cmake/TsTextTable.cmake), so the program needs no Qt to speak English.
struct EnglishText
{
    const char* context;
    const char* source; // the text as written (Chinese), UTF-8
    const char* translation;
};

extern const EnglishText kEnglishTexts[];
extern const std::size_t kEnglishTextCount;

} // namespace tolvane::cli
