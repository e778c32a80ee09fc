/*
 * Copies a page's text for a search, into a mapped temporary file or into memory depending on its
 * size. copyPageForSearch tries readIntoFile for a large page, where the page hands its text to a
 * FileSink piece by piece; an empty result from there sends the copy into memory instead.
 */
#include "ui/pages/search_text.h"

#include <string>

#include <QDir>
#include <QFile>

#include "ui/pages/page_text_edit.h"

namespace {

// Into the file while it takes the text; a write that fails leaves the file unused.
class FileSink : public PageTextEdit::TextSink
{
public:
    explicit FileSink(tolvane::net::MappedTextFile& file) : m_file(file) {}
    // Takes over the result of clear, so a restart also replaces an earlier failure.
    void restart(std::size_t) override { m_ok = m_file.clear(); }
    void append(const char16_t* units, std::size_t count) override
    {
        if (m_ok)
            m_ok = m_file.append(units, count);
    }
    bool ok() const { return m_ok; }

private:
    tolvane::net::MappedTextFile& m_file;
    bool m_ok = true;
};

SearchText readIntoFile(const PageTextEdit& page)
{
    // Qt gives no folder for a temporary folder that is not there.
    const QString folder = QDir::tempPath();
    auto file = std::make_shared<tolvane::net::MappedTextFile>();
    if (folder.isEmpty() || !file->create(QFile::encodeName(folder).toStdString()))
        return {};
    FileSink sink(*file);
    page.readTextWithoutHolding(sink);
    if (!sink.ok() || !file->map())
        return {};
    struct Mapped
    {
        std::shared_ptr<const tolvane::net::MappedTextFile> file;
        std::u16string_view text;
    };
    // The returned text handle shares ownership of this holder, which owns the file, so the file
    // object lives as long as any copy of the handle.
    auto mapped = std::make_shared<Mapped>(Mapped{file, file->text()});
    return {SharedText(mapped, &mapped->text), file};
}

} // namespace

SearchText copyPageForSearch(const PageTextEdit& page)
{
    if (static_cast<std::size_t>(page.document()->characterCount()) >= kMappedSearchTextUnits) {
        SearchText mapped = readIntoFile(page);
        if (mapped.text)
            return mapped;
    }
    std::u16string text;
    page.readTextWithoutHolding(text);
    return {makeSharedText(std::move(text)), nullptr};
}
