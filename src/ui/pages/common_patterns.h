#pragma once

#include <vector>

#include <QString>

class QSettings;

// A pattern offered by the common patterns dialog, in the form each engine reads: the Boost form collects
// its whole match, the MFC ATL form what its braces capture. Either form may be empty (a user's own
// pattern written for one engine only), never both.
struct CommonPattern
{
    QString description;
    QString boost;
    QString atl;
    QString remark;

    // The form for the engine with this value (kEngineBoost or kEngineATL); empty when the pattern has
    // none for it.
    QString formFor(int engineValue) const;

    friend bool operator==(const CommonPattern&, const CommonPattern&) = default;
};

// The ready-made patterns, in the dialog's order, with description and remark translated.
std::vector<CommonPattern> builtInPatterns();

// The ready-made patterns as written: description and remark untranslated (UTF-8 source texts of the
// "CUIRegExpress" translation context).
struct BuiltInPattern
{
    const char* description;
    const char16_t* boost;
    const char16_t* atl;
    const char* remark;
};
const std::vector<BuiltInPattern>& builtInPatternTable();

// The user's own patterns, kept in the settings group "patterns". A missing, unreadable or damaged store
// gives what can be read of it (entries without any form are dropped), never an error.
std::vector<CommonPattern> loadUserPatterns(QSettings& settings);
void saveUserPatterns(QSettings& settings, const std::vector<CommonPattern>& patterns);
