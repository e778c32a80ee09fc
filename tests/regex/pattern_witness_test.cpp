#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

#include "regex/pattern_program.h"
#include "witness/witness_format.h"

namespace {

struct Table
{
    std::vector<witness::Case> cases;
    std::vector<witness::Case> unanswered; // cases the earlier engine gave no answer for
    int malformed = 0;
};

Table readTable(const char* path)
{
    Table table;
    std::ifstream in(path);
    const std::string_view unanswered = "# no answer within 5 s and 2 GiB: ";
    for (std::string line; std::getline(in, line);) {
        bool malformed = false;
        if (line.rfind(unanswered, 0) == 0) {
            if (auto c = witness::parseLine(std::string_view(line).substr(unanswered.size()), malformed))
                table.unanswered.push_back(std::move(*c));
        } else if (auto c = witness::parseLine(line, malformed)) {
            table.cases.push_back(std::move(*c));
        }
        table.malformed += malformed ? 1 : 0;
    }
    return table;
}

// A result that changed on purpose since the table was recorded, and the decision that moved it (the
// "##" paragraph above it in changes.txt).
struct Change
{
    witness::Case now;
    std::string decision;
    bool seen = false;
};

std::vector<Change> readChanges(int& malformedLines)
{
    std::vector<Change> changes;
    std::ifstream in(TOLVANE_WITNESS_CHANGES);
    std::string decision;
    bool inDecision = false;
    malformedLines = 0;
    for (std::string line; std::getline(in, line);) {
        const bool heading = line.rfind("## ", 0) == 0;
        if (heading && !inDecision)
            decision.clear();
        if (heading)
            decision += line.substr(3) + " ";
        inDecision = heading;
        bool malformed = false;
        if (auto c = witness::parseLine(line, malformed))
            changes.push_back(Change{std::move(*c), decision});
        malformedLines += malformed ? 1 : 0;
    }
    return changes;
}

Change* findChange(std::vector<Change>& changes, const witness::Case& c)
{
    for (Change& change : changes) {
        if (change.now.caseSensitive == c.caseSensitive && change.now.pattern == c.pattern &&
            change.now.text == c.text)
            return &change;
    }
    return nullptr;
}

std::string describeCase(const witness::Case& c)
{
    return std::string(c.caseSensitive ? "" : "(case-insensitive) ") + witness::escape(c.pattern) + " on \"" +
           witness::escape(c.text) + "\"";
}

// The table: hand-picked cases and random ones from the fuzz target's pattern generator, with the results,
// captures and collected items of the engine as it was before the work on loop slots, the stack cap and
// the memo (witness/README.md). Today's engine must give each of them, or the result changes.txt gives it.
TEST(PatternWitness, TodaysEngineGivesTheRecordedResults)
{
    const Table table = readTable(TOLVANE_WITNESS_TABLE);
    ASSERT_FALSE(table.cases.empty()) << "no cases in " << TOLVANE_WITNESS_TABLE;
    EXPECT_EQ(table.malformed, 0);
    int malformedChanges = 0;
    std::vector<Change> changes = readChanges(malformedChanges);
    EXPECT_EQ(malformedChanges, 0);
    for (const witness::Case& c : table.cases) {
        const std::string now = witness::result(c.pattern, c.text, c.caseSensitive);
        Change* change = findChange(changes, c);
        if (!change) {
            EXPECT_EQ(now, c.result) << describeCase(c) << ": a change of result that no decision names";
            continue;
        }
        change->seen = true;
        EXPECT_NE(change->now.result, c.result)
            << describeCase(c) << " is listed as changed, to the result it was recorded with";
        EXPECT_EQ(now, change->now.result)
            << describeCase(c) << ", recorded " << c.result << ", moved by: " << change->decision;
    }
    for (const Change& change : changes)
        EXPECT_TRUE(change.seen) << describeCase(change.now) << " is listed as changed but not in the table";
}

// The earlier engine repeated empty loop passes on these until it ran out of time or memory; today's
// ends each within its failure limit and stack cap.
TEST(PatternWitness, TodaysEngineEndsWhereTheEarlierDidNot)
{
    const Table table = readTable(TOLVANE_WITNESS_TABLE);
    ASSERT_FALSE(table.unanswered.empty());
    for (const witness::Case& c : table.unanswered) {
        PatternProgram program;
        ASSERT_EQ(program.Compile(c.pattern.c_str(), c.caseSensitive), PatternError::Ok) << describeCase(c);
        MatchState state;
        state.setFailureLimit(10'000'000);
        const char16_t* const text = c.text.c_str();
        forEachMatch(program, text, text + c.text.size(), state, [&](const MatchState&) { return true; });
        EXPECT_FALSE(state.failureLimitReached()) << describeCase(c);
        EXPECT_FALSE(state.stackLimitReached()) << describeCase(c);
    }
}

} // namespace
