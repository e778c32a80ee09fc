#include "regex/regexp_strategy.h"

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
