/*
 * Turns a stored engine number into a fresh search strategy that the caller owns, and supplies the
 * untranslated sentence for an error's position.
 */
#include "regex/regexp_strategy.h"

#include "platform/net/translate_noop.h"

const char* SearchErrorPositionText()
{
    return TOLVANE_TRANSLATE_NOOP("PatternErrors", "位置：第 %1 个字符。");
}

std::unique_ptr<CRegExpStrategyInterface> CreateRegExpStrategy(int engineValue)
{
    switch (engineValue) {
    case kEngineATL:
        return std::make_unique<CRegExpATL>();
    case kEngineBoost:
        return std::make_unique<CRegExpBoost>();
    default:
        return nullptr;
    }
}
