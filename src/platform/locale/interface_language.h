#pragma once

#include <string>
#include <vector>

// The language Tolvane's interface speaks. Its texts are written in Chinese and come with an English
// translation; the window (through Qt's reading of the environment) and the command line both choose by
// the rule below.
namespace tolvane {

// The languages the user prefers for messages, best first, as the environment names them: the list in
// LANGUAGE (separated by ":") when it is set and not empty, else the first of LC_ALL, LC_MESSAGES and LANG
// that is set and not empty. Each entry as it stands ("en_GB.UTF-8", "de"); `lookup` reads a variable
// (std::getenv by default), returning null for one that is not set.
std::vector<std::string> preferredLanguages(const char* (*lookup)(const char*) = nullptr);

// The interface's language for a user who prefers `languages` (best first; "en-GB", "en_GB.UTF-8", "zh"):
// the first of them that is Chinese, the language the texts are written in, or that Tolvane has a
// translation for. "zh" for the texts as written, also when none of them is; else "en".
std::string interfaceLanguage(const std::vector<std::string>& languages);

} // namespace tolvane
