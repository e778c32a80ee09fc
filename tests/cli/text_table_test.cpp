// The English table the build takes from a translation source (cmake/TsTextTable.cmake), here from a
// fixture: the chosen contexts' finished texts, character references decoded, line breaks and semicolons
// kept, unfinished and plural messages and other contexts left out.

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

#include "cli/english_texts.h"

namespace tolvane::cli::fixture {
extern const EnglishText kEnglishTexts[];
extern const std::size_t kEnglishTextCount;
} // namespace tolvane::cli::fixture

namespace {

using Entry = std::tuple<std::string, std::string, std::string>;

TEST(TextTable, HoldsTheFinishedTextsOfTheChosenContexts)
{
    using namespace tolvane::cli::fixture;
    std::vector<Entry> table;
    for (std::size_t i = 0; i < kEnglishTextCount; ++i)
        table.emplace_back(kEnglishTexts[i].context, kEnglishTexts[i].source, kEnglishTexts[i].translation);
    const std::vector<Entry> expected = {
        {"Shown", "简单", "Plain"},
        {"Shown", "引号“%1”与 <标记> & 分号；; 和 '单引号'",
         "Quotes \"%1\" and <marks> & a semicolon; and 'single'"},
        // A lone bracket keeps the messages after it apart.
        {"Shown", "只有“[”", "Only “[”"},
        {"Shown", "两行\n第二行", "Two lines\nthe second"},
        {"AlsoShown", "简单", "Plain, elsewhere"},
    };
    EXPECT_EQ(table, expected);
}

} // namespace
