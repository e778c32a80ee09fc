#include "ui/pages/highlight_ranges.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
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

// The distinct items, sorted, copied folded into one pool, a byte a unit when every folded unit fits one.
// The matcher's building reads the items over and over in sorted order, which is no order at all in the
// text: from one compact pool that costs less than from the items where they lie (measured: a third less
// time for 40,000 links), and a text that lies in a mapped file is not read in whole for it. The copy is
// made in one pass in the order of the items, which is the text's order for a search's items.
template <class Unit> class ItemPool
{
public:
    struct Place
    {
        std::uint32_t start;
        std::uint32_t length;
    };
    std::vector<Unit> units;
    std::vector<Place> places;

    std::uint32_t size() const { return static_cast<std::uint32_t>(places.size()); }
    std::size_t length(std::uint32_t i) const { return places[i].length; }
    char16_t unit(std::uint32_t i, std::size_t depth) const { return units[places[i].start + depth]; }
    void release()
    {
        std::vector<Unit>().swap(units);
        std::vector<Place>().swap(places);
    }
};

// All items at once over one pass of the text (Aho-Corasick), over the items folded.
//
// A search of a large body gives the matcher millions of distinct items, so the trie is kept lean: it is
// built breadth first from the sorted items, which makes the children of each node consecutive node
// numbers with ascending units, and the children of node v the nodes from child(v) to child(v + 1). A node
// holds its unit, its first child, its failure node and the nearest item end on its failure chain, 14
// bytes; an item end holds its length, the end of its latest occurrence and the next item end on the
// chain, 12 bytes. The levels are walked twice, first to count the nodes, so that every table is
// allocated once at its size: a table that grows by doubling holds up to twice what it needs, and both
// its old and new storage while it moves. The items are needed only while the trie is built: the caller
// lets go of them before the failure links are made.
class ItemMatcher
{
public:
    // `items` must be distinct, folded, and sorted by their units.
    template <class Items> void build(const Items& items, CancelPoll& poll)
    {
        std::size_t nodes = 0;
        std::size_t ends = 0;
        walkLevels(
            items, poll,
            [&](std::uint32_t, bool endsHere) {
                ++nodes;
                ends += endsHere ? 1 : 0;
            },
            [](char16_t, bool) {});
        m_units.reserve(nodes);
        m_firstChild.reserve(nodes + 1);
        m_nearestEnd.reserve(nodes);
        m_ends.reserve(ends);
        m_units.push_back(0);
        m_rootNext.assign(0x10000, 0);
        walkLevels(
            items, poll,
            [&](std::uint32_t depth, bool endsHere) {
                m_firstChild.push_back(static_cast<std::uint32_t>(m_units.size()));
                if (endsHere) {
                    m_ends.push_back({depth, 0, 0});
                    m_nearestEnd.push_back(static_cast<std::uint32_t>(m_ends.size()));
                } else {
                    m_nearestEnd.push_back(0);
                }
            },
            [&](char16_t c, bool atRoot) {
                if (atRoot)
                    m_rootNext[c] = static_cast<std::uint32_t>(m_units.size());
                m_units.push_back(c);
            });
        m_firstChild.push_back(static_cast<std::uint32_t>(m_units.size()));
    }

    // Failure links and nearest item ends, in breadth-first order: a node's failure node lies on a
    // shallower level, so it is complete when the node is reached.
    void link(CancelPoll& poll)
    {
        m_fail.assign(m_units.size(), 0);
        for (std::uint32_t u = 0; u < m_units.size(); ++u) {
            poll();
            for (std::uint32_t v = m_firstChild[u]; v < m_firstChild[u + 1]; ++v) {
                const std::uint32_t f = u == 0 ? 0 : step(m_fail[u], m_units[v]);
                m_fail[v] = f;
                if (m_nearestEnd[v] != 0)
                    m_ends[m_nearestEnd[v] - 1].nextOnChain = m_nearestEnd[f];
                else
                    m_nearestEnd[v] = m_nearestEnd[f];
            }
        }
    }

    // Calls found(start, end) for the occurrences of each item in `text` ignoring case, left to right
    // without overlap among the occurrences of one item, in the order of their ends; read(i) with the
    // position of each unit as it is read.
    template <class Found, class Read>
    void scan(std::u16string_view text, CancelPoll& poll, Found&& found, Read&& read)
    {
        std::uint32_t state = 0;
        foldUnits(text, [&](std::size_t i, char16_t unit) {
            poll();
            read(i);
            state = step(state, unit);
            const auto end = static_cast<std::uint32_t>(i) + 1;
            for (std::uint32_t e = m_nearestEnd[state]; e != 0; e = m_ends[e - 1].nextOnChain) {
                ItemEnd& item = m_ends[e - 1];
                const std::uint32_t start = end - item.length;
                if (start >= item.lastEnd) {
                    item.lastEnd = end;
                    found(start, end);
                }
            }
        });
    }

private:
    struct ItemEnd
    {
        std::uint32_t length;
        std::uint32_t lastEnd;     // of the item's latest occurrence
        std::uint32_t nextOnChain; // the next item end on the failure chain, from 1; 0 for none
    };

    // Level by level, each node as the run of items that share its path: node(depth, endsHere) for every
    // node in breadth-first order, then child(unit, atRoot) for each of its children in ascending order.
    template <class Items, class Node, class Child>
    static void walkLevels(const Items& items, CancelPoll& poll, Node&& node, Child&& child)
    {
        struct Run
        {
            std::uint32_t lo, hi;
        };
        std::vector<Run> level{{0, items.size()}};
        std::vector<Run> next;
        for (std::uint32_t depth = 0; !level.empty(); ++depth) {
            next.clear();
            for (const Run run : level) {
                poll();
                std::uint32_t i = run.lo;
                // Sorted: the item that ends here, if any, comes first.
                const bool endsHere = items.length(i) == depth;
                node(depth, endsHere);
                if (endsHere)
                    ++i;
                while (i < run.hi) {
                    poll();
                    const char16_t c = items.unit(i, depth);
                    std::uint32_t j = i + 1;
                    while (j < run.hi && items.unit(j, depth) == c)
                        ++j;
                    child(c, depth == 0);
                    next.push_back({i, j});
                    i = j;
                }
            }
            std::swap(level, next);
        }
    }

    std::uint32_t child(std::uint32_t node, char16_t c) const
    {
        if (node == 0)
            return m_rootNext[c];
        const char16_t* begin = m_units.data() + m_firstChild[node];
        const char16_t* end = m_units.data() + m_firstChild[node + 1];
        const char16_t* it = end - begin <= 8 ? std::find(begin, end, c) : std::lower_bound(begin, end, c);
        return it != end && *it == c ? static_cast<std::uint32_t>(it - m_units.data()) : 0;
    }

    std::uint32_t step(std::uint32_t state, char16_t c) const
    {
        for (;;) {
            const std::uint32_t next = child(state, c);
            if (next != 0 || state == 0)
                return next;
            state = m_fail[state];
        }
    }

    std::vector<char16_t> m_units;           // the unit that leads to each node; the root's is 0
    std::vector<std::uint32_t> m_firstChild; // one more than the nodes
    std::vector<std::uint32_t> m_fail;
    std::vector<std::uint32_t> m_nearestEnd; // the item end at the node or on its failure chain, from 1
    std::vector<ItemEnd> m_ends;
    std::vector<std::uint32_t> m_rootNext;
};

// Counts what was read, and tells the owner of the text each time `every` more units were.
class ReadReports
{
public:
    explicit ReadReports(const HighlightReading& reading)
        : m_reading(reading), m_next(reading.readOn ? reading.every : SIZE_MAX)
    {}
    // The text was read up to `position`, in order.
    void readTo(std::size_t position)
    {
        if (position >= m_next) [[unlikely]] {
            m_next = position + m_reading.every;
            m_reading.readOn();
        }
    }
    // Reading an item counts its units and the page of memory it may be the only one to touch.
    void readItem(std::u16string_view item)
    {
        m_itemsRead += item.size() + 2048;
        readTo(m_itemsRead);
    }

private:
    const HighlightReading& m_reading;
    std::size_t m_next;
    std::size_t m_itemsRead = 0;
};

// Whether an item can occur in the text at all.
bool canOccur(std::u16string_view item, std::u16string_view text)
{
    return !item.empty() && item.size() <= text.size();
}

// The distinct items folded into a pool of `Unit`, sorted; `reading` hears of every `every` units read.
template <class Unit>
ItemPool<Unit> distinctPool(std::u16string_view text, const MatchResultList& items, std::size_t units,
                            CancelPoll& poll, const HighlightReading& reading)
{
    ItemPool<Unit> pool;
    pool.units.resize(units);
    pool.places.reserve(items.size());
    ReadReports reports(reading);
    Unit* out = pool.units.data();
    for (const std::u16string_view item : items) {
        poll();
        if (!canOccur(item, text))
            continue;
        const auto start = static_cast<std::uint32_t>(out - pool.units.data());
        foldUnits(item, [&](std::size_t i, char16_t unit) { out[i] = static_cast<Unit>(unit); });
        out += item.size();
        pool.places.push_back({start, static_cast<std::uint32_t>(item.size())});
        reports.readItem(item);
    }
    const Unit* base = pool.units.data();
    using Place = typename ItemPool<Unit>::Place;
    const auto less = [&poll, base](const Place& a, const Place& b) {
        poll();
        return std::lexicographical_compare(base + a.start, base + a.start + a.length, base + b.start,
                                            base + b.start + b.length);
    };
    std::sort(pool.places.begin(), pool.places.end(), less);
    pool.places.erase(std::unique(pool.places.begin(), pool.places.end(),
                                  [base](const Place& a, const Place& b) {
                                      return a.length == b.length &&
                                             std::equal(base + a.start, base + a.start + a.length,
                                                        base + b.start);
                                  }),
                      pool.places.end());
    return pool;
}

template <class Items>
std::vector<HighlightRange> rangesOf(Items items, std::u16string_view text, CancelPoll& poll,
                                     const HighlightReading& reading)
{
    if (items.size() == 0)
        return {};
    ItemMatcher matcher;
    matcher.build(items, poll);
    items.release();
    matcher.link(poll);

    std::vector<HighlightRange> found;
    ReadReports reports(reading);
    matcher.scan(
        text, poll,
        [&](std::uint32_t start, std::uint32_t end) {
            found.push_back({static_cast<int>(start), static_cast<int>(end - start)});
        },
        [&reports](std::size_t i) { reports.readTo(i); });
    std::sort(found.begin(), found.end(), [&poll](const HighlightRange& a, const HighlightRange& b) {
        poll();
        return a.start < b.start || (a.start == b.start && a.length < b.length);
    });
    // Merged in place: the ranges never outnumber the occurrences.
    std::size_t kept = 0;
    for (const HighlightRange& r : found) {
        HighlightRange* last = kept > 0 ? &found[kept - 1] : nullptr;
        if (last && r.start <= last->start + last->length)
            last->length = std::max(last->length, r.start + r.length - last->start);
        else
            found[kept++] = r;
    }
    found.resize(kept);
    return found;
}

} // namespace

std::vector<HighlightRange> FindHighlightRanges(std::u16string_view text, const MatchResultList& items,
                                                const std::atomic<bool>* cancel,
                                                const HighlightReading& reading)
{
    CancelPoll poll(cancel);
    try {
        // Positions are kept in 32 bits; the body is never that long.
        if (text.size() >= UINT32_MAX)
            throw std::length_error("text too long to highlight");

        // The pool's size, and whether a byte holds every unit of it.
        std::size_t units = 0;
        bool narrow = true;
        ReadReports reports(reading);
        for (const std::u16string_view item : items) {
            poll();
            if (!canOccur(item, text))
                continue;
            units += item.size();
            foldUnits(item, [&narrow](std::size_t, char16_t unit) { narrow &= unit <= 0xFF; });
            reports.readItem(item);
        }
        if (units >= UINT32_MAX)
            throw std::length_error("items too long to highlight");
        if (narrow)
            return rangesOf(distinctPool<unsigned char>(text, items, units, poll, reading), text, poll,
                            reading);
        return rangesOf(distinctPool<char16_t>(text, items, units, poll, reading), text, poll, reading);
    } catch (const CancelPoll::Cancelled&) {
        return {};
    }
}
