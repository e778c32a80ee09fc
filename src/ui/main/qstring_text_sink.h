#pragma once

#include <QString>

#include "platform/net/memory_advice.h"
#include "platform/net/text_decoding.h"

// Lets the core decode a body straight into the QString that goes into the page, so that the text of a
// large body exists once, not once in the core and once more in the window.
class QStringTextSink final : public tolvane::net::TextSink
{
public:
    explicit QStringTextSink(QString& target) : m_text(target) {}

    void start(std::size_t units) override
    {
        m_text.resize(0); // keeps the storage when nothing else shares it
        m_text.reserve(static_cast<qsizetype>(units));
        tolvane::net::adviseHugePages(m_text.data(), units * sizeof(char16_t));
    }
    void append(const char16_t* units, std::size_t count) override
    {
        m_text.append(reinterpret_cast<const QChar*>(units), static_cast<qsizetype>(count));
    }
    void truncate(std::size_t units) override { m_text.truncate(static_cast<qsizetype>(units)); }
    std::u16string_view text() const override
    {
        return {reinterpret_cast<const char16_t*>(m_text.constData()),
                static_cast<std::size_t>(m_text.size())};
    }

private:
    QString& m_text;
};
