#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A text that several owners read and none changes: the body a search ran over, which the search's list
// points into and the hand-off reads the page's <base> from. The unit after the text is readable and zero,
// as the built-in engine needs. Where the units lie is the owner's business: a string of the process, or a
// file the system maps in, so that a large body's copy costs no memory the system cannot take back.
using SharedText = std::shared_ptr<const std::u16string_view>;

// A shared text that holds `text` itself.
SharedText makeSharedText(std::u16string text);

// The match result list that the strategies append to, and that the body page keeps as its extracted
// item list: found texts in text order, duplicates kept.
//
// A search of a large body finds millions of short texts, all of them stretches of the body. A list made
// with the body as its source keeps each such item as its place in the body, eight bytes, and shares the
// body instead of copying it; an item from anywhere else is copied into the list's own pool. Items read
// as views, which stay valid until the list is changed or destroyed.
class MatchResultList
{
public:
    MatchResultList() = default;
    // Items that lie within `source` are kept as their places in it.
    explicit MatchResultList(SharedText source);
    MatchResultList(std::initializer_list<std::u16string_view> items);

    // Appends `item` at the end. Throws std::bad_alloc when the memory cannot be had, also past what the
    // list can hold (two billion units in one item, four billion units of copied items); the list is
    // unchanged then.
    void append(std::u16string_view item);
    // Keeps the first `count` items.
    void truncate(std::size_t count);
    // No items, and the memory they took free; the source stays.
    void clear();
    // The units of all items together, wherever each is kept.
    std::size_t totalUnits() const;
    // Copies the items kept as places in the source into the list's own pool and lets go of the source:
    // worth it when the items are a small part of a large text that nothing else needs. Throws
    // std::bad_alloc, the list unchanged, when the memory cannot be had.
    void detachFromSource();

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    std::u16string_view operator[](std::size_t i) const;
    // The text the items were found in, if the list was made with one.
    const SharedText& source() const { return m_source; }

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::u16string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::u16string_view;

        const_iterator() = default;
        std::u16string_view operator*() const { return (*m_list)[m_index]; }
        std::u16string_view operator[](difference_type n) const { return (*m_list)[m_index + n]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++m_index;
            return old;
        }
        const_iterator& operator--()
        {
            --m_index;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator old = *this;
            --m_index;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            m_index += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            m_index -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b)
        {
            return static_cast<difference_type>(a.m_index - b.m_index);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index == b.m_index;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b)
        {
            return a.m_index <=> b.m_index;
        }

    private:
        friend class MatchResultList;
        const_iterator(const MatchResultList* list, std::size_t index) : m_list(list), m_index(index) {}
        const MatchResultList* m_list = nullptr;
        std::size_t m_index = 0;
    };

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_entries.size()}; }

    // The same items in the same order, wherever each is kept.
    friend bool operator==(const MatchResultList& a, const MatchResultList& b);

private:
    struct Entry
    {
        std::uint32_t start;  // in the source, or in the pool when `length` has kInPool
        std::uint32_t length; // units, and kInPool
    };
    static constexpr std::uint32_t kInPool = std::uint32_t{1} << 31;

    SharedText m_source;
    std::vector<Entry> m_entries;
    std::u16string m_pool;
};
