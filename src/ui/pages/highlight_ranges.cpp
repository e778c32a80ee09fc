#include "ui/pages/highlight_ranges.h"

#include <algorithm>
#include <utility>

#include <QChar>

namespace {

// Looks at the cancel flag every few thousand calls and leaves the work by an exception when it is set;
// the calls sit in every loop whose length grows with the text or the items, the sorts' comparisons
// included.
class CancelPoll
{
public:
    struct Cancelled
    {};

    explicit CancelPoll(const std::atomic<bool>* flag) : m_flag(flag) {}
    void operator()()
    {
        if (--m_countdown != 0)
            return;
        m_countdown = kInterval;
        if (m_flag && m_flag->load(std::memory_order_relaxed))
            throw Cancelled{};
    }

private:
    static constexpr unsigned kInterval = 4096;
    const std::atomic<bool>* m_flag;
    unsigned m_countdown = kInterval;
};

// Simple case folding, code point by code point; it never changes the length of a text in UTF-16 units,
// so positions in the folded text are positions in the original. Calls put(i, unit) for each unit.
template <class Put> void foldUnits(std::u16string_view s, Put&& put)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            put(i, (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1]));
            put(i, QChar::highSurrogate(folded));
            put(i + 1, QChar::lowSurrogate(folded));
            ++i;
        } else {
            put(i, static_cast<char16_t>(QChar::toCaseFolded(char32_t(c))));
        }
    }
}

std::u16string foldCase(std::u16string_view s)
{
    std::u16string out(s.size(), u'\0');
    foldUnits(s, [&](std::size_t i, char16_t unit) { out[i] = unit; });
    return out;
}

// All items at once over one pass of the text (Aho-Corasick). The trie is built breadth first from the
// sorted items, so the children of a node are consecutive node numbers with ascending characters, and
// every node's number is larger than that of its failure node.
class ItemMatcher
{
public:
    ItemMatcher(const std::vector<std::u16string>& items, CancelPoll& poll)
    {
        std::vector<std::u16string_view> sorted(items.begin(), items.end());
        std::sort(sorted.begin(), sorted.end(), [&poll](std::u16string_view a, std::u16string_view b) {
            poll();
            return a < b;
        });
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        // The items side by side in sorted order: building walks them level by level, and that walk
        // stays in one block of memory. One node per unit that an item does not share with the item
        // before it.
        std::size_t poolSize = 0;
        std::size_t nodeCount = 1;
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            poll();
            poolSize += sorted[i].size();
            std::size_t common = 0;
            if (i > 0) {
                const std::u16string_view a = sorted[i - 1], b = sorted[i];
                while (common < a.size() && common < b.size() && a[common] == b[common])
                    ++common;
            }
            nodeCount += sorted[i].size() - common;
        }
        std::u16string pool;
        pool.reserve(poolSize);
        std::vector<std::pair<std::size_t, std::size_t>> spans; // offset and length in the pool
        spans.reserve(sorted.size());
        for (const std::u16string_view item : sorted) {
            spans.emplace_back(pool.size(), item.size());
            pool += item;
        }

        m_nodes.reserve(nodeCount);
        m_nodes.push_back({});
        m_rootNext.assign(0x10000, 0);
        struct Pending
        {
            int node;
            std::size_t lo, hi, depth;
        };
        std::vector<Pending> queue;
        queue.reserve(nodeCount);
        queue.push_back({0, 0, spans.size(), 0});
        for (std::size_t q = 0; q < queue.size(); ++q) {
            poll();
            const Pending p = queue[q];
            std::size_t i = p.lo;
            // Sorted: the item that ends here, if any, comes first.
            if (i < p.hi && spans[i].second == p.depth) {
                m_nodes[p.node].length = static_cast<int>(p.depth);
                ++i;
            }
            const int firstChild = static_cast<int>(m_nodes.size());
            while (i < p.hi) {
                const char16_t c = pool[spans[i].first + p.depth];
                std::size_t j = i + 1;
                while (j < p.hi && pool[spans[j].first + p.depth] == c)
                    ++j;
                const int child = static_cast<int>(m_nodes.size());
                m_nodes.push_back({});
                m_nodes[child].unit = c;
                if (p.node == 0)
                    m_rootNext[c] = child;
                queue.push_back({child, i, j, p.depth + 1});
                i = j;
            }
            m_nodes[p.node].childBegin = firstChild;
            m_nodes[p.node].childCount = static_cast<int>(m_nodes.size()) - firstChild;
        }
        m_units.resize(m_nodes.size());
        for (std::size_t n = 0; n < m_nodes.size(); ++n)
            m_units[n] = m_nodes[n].unit;
        // Failure and output links in breadth-first order.
        for (int u = 0; u < static_cast<int>(m_nodes.size()); ++u) {
            poll();
            const Node& parent = m_nodes[u];
            for (int v = parent.childBegin; v < parent.childBegin + parent.childCount; ++v) {
                const int f = u == 0 ? 0 : step(m_nodes[u].fail, m_units[v]);
                m_nodes[v].fail = f;
                m_nodes[v].output = m_nodes[f].length > 0 ? f : m_nodes[f].output;
            }
        }
    }

    // Calls found(start, end) for the occurrences of each item in `text` ignoring case, left to right
    // without overlap among the occurrences of one item, in the order of their ends.
    template <class Found> void scan(std::u16string_view text, CancelPoll& poll, Found&& found) const
    {
        std::vector<int> lastEnd(m_nodes.size(), 0);
        int state = 0;
        foldUnits(text, [&](std::size_t i, char16_t unit) {
            poll();
            state = step(state, unit);
            const int end = static_cast<int>(i) + 1;
            for (int m = m_nodes[state].length > 0 ? state : m_nodes[state].output; m != 0;
                 m = m_nodes[m].output) {
                const int start = end - m_nodes[m].length;
                if (start >= lastEnd[m]) {
                    lastEnd[m] = end;
                    found(start, end);
                }
            }
        });
    }

private:
    struct Node
    {
        int childBegin = 0;
        int childCount = 0;
        int length = 0; // of the item that ends here, 0 for none
        int fail = 0;
        int output = 0;    // the nearest node on the failure chain where an item ends, 0 for none
        char16_t unit = 0; // the unit that leads here
    };

    int child(int node, char16_t c) const
    {
        if (node == 0)
            return m_rootNext[c];
        const Node& n = m_nodes[node];
        const char16_t* begin = m_units.data() + n.childBegin;
        const char16_t* end = begin + n.childCount;
        const char16_t* it = n.childCount <= 8 ? std::find(begin, end, c) : std::lower_bound(begin, end, c);
        return it != end && *it == c ? static_cast<int>(it - m_units.data()) : 0;
    }

    int step(int state, char16_t c) const
    {
        for (;;) {
            const int next = child(state, c);
            if (next != 0 || state == 0)
                return next;
            state = m_nodes[state].fail;
        }
    }

    std::vector<Node> m_nodes;
    std::vector<char16_t> m_units; // the units of m_nodes again, packed for the child search
    std::vector<int> m_rootNext;
};

} // namespace

std::vector<HighlightRange> FindHighlightRanges(std::u16string_view text, const MatchResultList& items,
                                                const std::atomic<bool>* cancel)
{
    CancelPoll poll(cancel);
    try {
        std::vector<std::u16string> folded;
        folded.reserve(items.size());
        for (const std::u16string& item : items) {
            poll();
            if (!item.empty() && item.size() <= text.size())
                folded.push_back(foldCase(item));
        }
        if (folded.empty())
            return {};
        const ItemMatcher matcher(folded, poll);

        std::vector<std::pair<int, int>> found;
        matcher.scan(text, poll, [&](int start, int end) { found.emplace_back(start, end); });
        std::sort(found.begin(), found.end(), [&poll](const auto& a, const auto& b) {
            poll();
            return a < b;
        });

        std::vector<HighlightRange> ranges;
        for (const auto& [start, end] : found) {
            if (!ranges.empty() && start <= ranges.back().start + ranges.back().length)
                ranges.back().length = std::max(ranges.back().length, end - ranges.back().start);
            else
                ranges.push_back({start, end - start});
        }
        return ranges;
    } catch (const CancelPoll::Cancelled&) {
        return {};
    }
}
