#include "regex/match_result_list.h"

#include <algorithm>
#include <functional>
#include <new>

SharedText makeSharedText(std::u16string text)
{
    struct Owned
    {
        std::u16string text;
        std::u16string_view view;
    };
    auto owned = std::make_shared<Owned>();
    owned->text = std::move(text);
    owned->view = owned->text;
    return SharedText(owned, &owned->view);
}

MatchResultList::MatchResultList(SharedText source) : m_source(std::move(source)) {}

MatchResultList::MatchResultList(std::initializer_list<std::u16string_view> items)
{
    for (const std::u16string_view item : items)
        append(item);
}

void MatchResultList::append(std::u16string_view item)
{
    if (item.size() >= kInPool)
        throw std::bad_alloc();
    const auto length = static_cast<std::uint32_t>(item.size());
    if (m_source) {
        // Pointers into different objects compare through std::less, which orders all pointers.
        const std::less<const char16_t*> before;
        const char16_t* const text = m_source->data();
        const char16_t* const textEnd = text + m_source->size();
        const std::size_t start = static_cast<std::size_t>(item.data() - text);
        if (!before(item.data(), text) && !before(textEnd, item.data() + item.size()) &&
            start <= UINT32_MAX) {
            m_entries.push_back({static_cast<std::uint32_t>(start), length});
            return;
        }
    }
    const std::size_t start = m_pool.size();
    if (start + item.size() > UINT32_MAX)
        throw std::bad_alloc();
    // Room for the entry before the pool grows, so that a failure leaves both as they were; by doubling,
    // as push_back would grow it (a room of one more each time copies the whole list on every item).
    if (m_entries.size() == m_entries.capacity())
        m_entries.reserve(std::max<std::size_t>(16, 2 * m_entries.capacity()));
    m_pool.append(item);
    m_entries.push_back({static_cast<std::uint32_t>(start), length | kInPool});
}

void MatchResultList::truncate(std::size_t count)
{
    if (count >= m_entries.size())
        return;
    m_entries.resize(count);
    // The pool's units after the last pooled item kept are no one's now.
    const auto lastPooled = std::find_if(m_entries.rbegin(), m_entries.rend(),
                                         [](const Entry& e) { return (e.length & kInPool) != 0; });
    m_pool.resize(lastPooled == m_entries.rend() ? 0 : lastPooled->start + (lastPooled->length & ~kInPool));
}

void MatchResultList::clear()
{
    // A list of millions lets go of its memory.
    std::vector<Entry>().swap(m_entries);
    std::u16string().swap(m_pool);
}

std::size_t MatchResultList::totalUnits() const
{
    std::size_t units = 0;
    for (const Entry& e : m_entries)
        units += e.length & ~kInPool;
    return units;
}

void MatchResultList::detachFromSource()
{
    if (!m_source)
        return;
    const std::size_t units = totalUnits();
    if (units > UINT32_MAX)
        throw std::bad_alloc();
    std::vector<Entry> entries;
    std::u16string pool;
    entries.reserve(m_entries.size());
    pool.reserve(units);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const std::u16string_view item = (*this)[i];
        entries.push_back(
            {static_cast<std::uint32_t>(pool.size()), static_cast<std::uint32_t>(item.size()) | kInPool});
        pool.append(item);
    }
    m_entries = std::move(entries);
    m_pool = std::move(pool);
    m_source.reset();
}

std::u16string_view MatchResultList::operator[](std::size_t i) const
{
    const Entry& e = m_entries[i];
    if (e.length & kInPool)
        return std::u16string_view(m_pool).substr(e.start, e.length & ~kInPool);
    return m_source->substr(e.start, e.length);
}

bool operator==(const MatchResultList& a, const MatchResultList& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}
