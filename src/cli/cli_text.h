#pragma once

#include <string>
#include <string_view>

// The texts the command line shows, in the interface's language. Every text is written in Chinese and
// marked where it is used with cliText(context, text), which the translation update step reads as Qt's
// translate(), so the English lands in src/res/translations/tolvane_en.ts with the window's texts. The
// core's own texts (marked with TOLVANE_TRANSLATE_NOOP) go through cliText with their context too.
namespace tolvane::cli {

// Chooses the language for every later cliText: "en" for English, anything else for the texts as written.
void setTextLanguage(std::string_view language);

// The text in the chosen language; the text itself when it has no translation.
const char* cliText(const char* context, const char* text);

// cliText for the core's texts that take a handoff::Translate: the hand-off's report, aria2's answers.
std::string cliTranslate(const char* context, const char* text);

// An argument or a line of a list (UTF-8, as the command line and files give them) as the core's text;
// bytes that are not UTF-8 become U+FFFD.
std::u16string fromUtf8(std::string_view utf8);

} // namespace tolvane::cli
