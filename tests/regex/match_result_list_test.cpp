#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>

#include "regex/match_result_list.h"
#include "regex/regexp_strategy.h"

namespace {

// Whether `item` is read from `text` itself rather than from a copy.
bool pointsInto(std::u16string_view item, std::u16string_view text)
{
    const std::less_equal<const char16_t*> notAfter;
    return notAfter(text.data(), item.data()) &&
           notAfter(item.data() + item.size(), text.data() + text.size());
}

} // namespace

TEST(MatchResultList, KeepsStretchesOfItsTextAsPlacesAndCopiesTheRest)
{
    auto text = makeSharedText(u"alpha beta gamma");
    const std::u16string elsewhere = u"delta";
    MatchResultList list(text);
    const std::u16string_view whole(*text);
    list.append(whole.substr(6, 4));            // beta
    list.append(elsewhere);                     // delta, copied
    list.append(whole.substr(0, 5));            // alpha
    list.append(std::u16string_view(u"gamma")); // equal to a stretch of the text, but not one
    list.append(whole.substr(16));              // the empty stretch at the end

    EXPECT_EQ(list, (MatchResultList{u"beta", u"delta", u"alpha", u"gamma", u""}));
    EXPECT_TRUE(pointsInto(list[0], *text));
    EXPECT_FALSE(pointsInto(list[1], *text));
    EXPECT_TRUE(pointsInto(list[2], *text));
    EXPECT_FALSE(pointsInto(list[3], *text));
    EXPECT_EQ(list.source(), text);

    // The list shares the text: it outlives the caller's hold on it.
    text.reset();
    EXPECT_EQ(list[2], u"alpha");
    EXPECT_EQ(list[0], u"beta");
}

TEST(MatchResultList, DetachedFromItsTextKeepsTheSameItemsAsCopies)
{
    auto text = makeSharedText(u"alpha beta gamma");
    const std::u16string_view whole(*text);
    MatchResultList list(text);
    list.append(whole.substr(6, 4));            // beta
    list.append(std::u16string_view(u"delta")); // already a copy
    list.append(whole.substr(0, 5));            // alpha
    list.append(whole.substr(16));              // empty
    EXPECT_EQ(list.totalUnits(), 14u);

    list.detachFromSource();
    EXPECT_EQ(list.source(), nullptr);
    EXPECT_EQ(text.use_count(), 1);
    for (const std::u16string_view item : list)
        EXPECT_FALSE(pointsInto(item, *text));
    text.reset();
    EXPECT_EQ(list, (MatchResultList{u"beta", u"delta", u"alpha", u""}));
    // Still a list like any other: it grows and shrinks as before.
    list.append(u"omega");
    list.truncate(2);
    EXPECT_EQ(list, (MatchResultList{u"beta", u"delta"}));
}

TEST(MatchResultList, WithoutATextCopiesEveryItem)
{
    const std::u16string text = u"01234";
    MatchResultList list;
    list.append(std::u16string_view(text).substr(1, 3));
    EXPECT_FALSE(pointsInto(list[0], text));
    EXPECT_EQ(list[0], u"123");
    EXPECT_EQ(list.source(), nullptr);
}

TEST(MatchResultList, TruncateAndClearKeepTheSourceAndReuseThePool)
{
    auto text = makeSharedText(u"one two");
    MatchResultList list(text);
    list.append(u"copied-1");
    list.append(std::u16string_view(*text).substr(0, 3));
    list.append(u"copied-2");
    list.append(std::u16string_view(*text).substr(4));
    list.truncate(2);
    EXPECT_EQ(list, (MatchResultList{u"copied-1", u"one"}));
    list.append(u"after");
    EXPECT_EQ(list, (MatchResultList{u"copied-1", u"one", u"after"}));
    list.truncate(5);
    EXPECT_EQ(list.size(), 3u);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.source(), text);
    list.append(std::u16string_view(*text).substr(4));
    EXPECT_TRUE(pointsInto(list[0], *text));
    EXPECT_EQ(list, MatchResultList{u"two"});
}

TEST(MatchResultList, ReadsInOrderThroughItsIterators)
{
    const MatchResultList list{u"a", u"bb", u"ccc"};
    std::u16string joined;
    for (const std::u16string_view item : list)
        joined += std::u16string(item) + u'|';
    EXPECT_EQ(joined, u"a|bb|ccc|");
    EXPECT_EQ(list.end() - list.begin(), 3);
    EXPECT_EQ(*(list.begin() + 2), u"ccc");
    EXPECT_NE(list, (MatchResultList{u"a", u"bb"}));
    EXPECT_NE(list, (MatchResultList{u"a", u"bb", u"cc"}));
}

// Both strategies leave what they find in the text as places in it, the Boost strategy also where it searches
// a widened copy (a text with surrogate pairs), and in text order.
TEST(MatchResultList, StrategiesAppendPlacesInTheSearchedText)
{
    struct Case
    {
        int engine;
        std::u16string pattern;
        std::u16string text;
        MatchResultList expected;
    };
    const Case cases[] = {
        {kEngineBoost, u"b\\w+", u"abc ABD bx", {u"bc", u"BD", u"bx"}},
        {kEngineBoost,
         u"x.y",
         u"x\U0001F600y xzy \U0001F601x\U0001F602y",
         {u"x\U0001F600y", u"xzy", u"x\U0001F602y"}},
        {kEngineATL, u"{b\\w+}", u"abc ABD bx", {u"bc", u"bx"}},
    };
    for (const Case& c : cases) {
        auto text = makeSharedText(c.text);
        MatchResultList list(text);
        ASSERT_TRUE(CreateRegExpStrategy(c.engine)->Search(c.pattern, *text, list));
        EXPECT_EQ(list, c.expected);
        for (const std::u16string_view item : list)
            EXPECT_TRUE(pointsInto(item, *text));
    }
}
