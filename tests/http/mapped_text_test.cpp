// The file a large search text is copied into: what is read back is what was written, whatever the
// pieces, after the pages read were given back too, and nothing is left in the folder.
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "platform/net/mapped_text.h"

namespace {

class TempFolder
{
public:
    TempFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "tolvane-mapped-XXXXXX").string();
        if (!::mkdtemp(name.data()))
            std::abort();
        path_ = name;
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }
    bool empty() const { return std::filesystem::is_empty(path_); }

private:
    std::filesystem::path path_;
};

std::u16string numberedLines(std::size_t units)
{
    std::u16string text;
    for (std::size_t n = 0; text.size() < units; ++n) {
        for (const char c : std::to_string(n) + " \xE4")
            text += static_cast<char16_t>(static_cast<unsigned char>(c));
        text += u"\u4E2D\n";
    }
    text.resize(units);
    return text;
}

struct Pieces
{
    const char* name;
    std::size_t units;
    std::size_t piece; // units handed over at a time
};

class MappedText : public testing::TestWithParam<Pieces>
{};

TEST_P(MappedText, ReadsBackWhatWasWrittenAlsoAfterItsPagesWentBack)
{
    const Pieces p = GetParam();
    const std::u16string text = numberedLines(p.units);
    TempFolder folder;
    tolvane::net::MappedTextFile file;
    ASSERT_TRUE(file.create(folder.path().string()));
    // Out of the folder at once: nothing is left behind.
    EXPECT_TRUE(folder.empty());
    // What a restart wrote before is gone.
    ASSERT_TRUE(file.append(u"stale", 5));
    ASSERT_TRUE(file.clear());
    for (std::size_t at = 0; at < text.size(); at += p.piece)
        ASSERT_TRUE(file.append(text.data() + at, std::min(p.piece, text.size() - at)));
    // Nothing to read until it is mapped, however much was written.
    EXPECT_TRUE(file.text().empty());
    ASSERT_TRUE(file.map());
    EXPECT_FALSE(file.append(u"late", 4));
    ASSERT_EQ(file.text().size(), text.size());
    EXPECT_TRUE(file.text() == text);
    EXPECT_EQ(file.text().data()[text.size()], u'\0');
    file.forgetReadPages();
    EXPECT_TRUE(file.text() == text);
    EXPECT_EQ(file.text().data()[text.size()], u'\0');
}

INSTANTIATE_TEST_SUITE_P(Pieces, MappedText,
                         testing::Values(Pieces{"Empty", 0, 1}, Pieces{"ShortPieces", 3'000'000, 7},
                                         Pieces{"PiecesLongerThanTheBuffer", 3'000'000, 700'000},
                                         Pieces{"OnePiece", 1'000'001, 1'000'001}),
                         [](const testing::TestParamInfo<Pieces>& info) { return info.param.name; });

TEST(MappedText, NoFileInAFolderThatIsNotThere)
{
    tolvane::net::MappedTextFile file;
    EXPECT_FALSE(file.create("/nonexistent-tolvane-folder"));
    EXPECT_FALSE(file.append(u"a", 1));
    EXPECT_FALSE(file.map());
    EXPECT_TRUE(file.text().empty());
}

} // namespace
