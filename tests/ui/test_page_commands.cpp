// Clear, Copy and Save As on each of the three pages, and the file that Save As writes.
#include <csignal>
#include <sys/resource.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ui/dialog_builder.h"
#include "res/resource_ids.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/page_text_edit.h"
#include "ui/pages/save_text_to_file.h"
#include "ui_test_support.h"
#include "window_controls.h"

using namespace Qt::StringLiterals;
using platform::ui::controlById;

namespace {

// Presses the buttons of the three pages and compares the outcome in text, clipboard and files.
// This struct gathers a page's widgets, so that the same steps can run over tabs 0 to 2 although
// their control ids differ. The save tests first set up the answer to the file dialog and a
// watcher for the message box, then start the save, because both windows open while it runs;
// afterwards they look at a temporary folder of their own. Two of them call SaveTextToFile()
// without a page, one under a lowered file size limit.
struct PageButtons
{
    QWidget* page;
    PageTextEdit* edit;
    QPushButton* clear;
    QPushButton* copy;
    QPushButton* saveAs;
};

// The pointers belong to the dialog and are good only as long as it lives. A tab number other than
// 0 or 1 gives the extracted page.
PageButtons pageButtons(CTolvaneDlg& dlg, int tab)
{
    switch (tab) {
    case 0:
        return {&dlg.headerPage(), dlg.headerPage().textEdit(),
                controlById<QPushButton>(&dlg.headerPage(), res::IDC_PAGE_CLEAR),
                controlById<QPushButton>(&dlg.headerPage(), res::IDC_PAGE_COPY),
                controlById<QPushButton>(&dlg.headerPage(), res::IDC_PAGE_SAVEAS)};
    // The body page has ids of its own. The other two share the IDC_PAGE ids and are told apart by
    // the page handed to controlById().
    case 1:
        return {&dlg.bodyPage(), dlg.bodyPage().textEdit(),
                controlById<QPushButton>(&dlg.bodyPage(), res::IDC_BODY_CLEAR),
                controlById<QPushButton>(&dlg.bodyPage(), res::IDC_BODY_COPY),
                controlById<QPushButton>(&dlg.bodyPage(), res::IDC_BODY_SAVEAS)};
    default:
        return {&dlg.extractedPage(), dlg.extractedPage().textEdit(),
                controlById<QPushButton>(&dlg.extractedPage(), res::IDC_PAGE_CLEAR),
                controlById<QPushButton>(&dlg.extractedPage(), res::IDC_PAGE_COPY),
                controlById<QPushButton>(&dlg.extractedPage(), res::IDC_PAGE_SAVEAS)};
    }
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an empty one. Rows that save an empty page expect
    // zero bytes, and those would also match a file that was never written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // The file is closed at the end of the function, so the bytes are on disk before a test goes
    // on.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

class TestPageCommands : public QObject
{
    Q_OBJECT
private slots:
    void clearEmptiesOnlyItsPage();
    void copyTakesTheWholeTextAndLeavesTheCaretAtTheStart();
    void saveAsWritesTheChosenForm_data();
    void saveAsWritesTheChosenForm();
    void saveAsIntoMissingDirectoryShowsTheMessage();
    void cancelledSaveTouchesNothing();
    void failedWriteKeepsTheFileItReplaces();
};

void TestPageCommands::clearEmptiesOnlyItsPage()
{
    for (int tab = 0; tab < 3; ++tab) {
        CTolvaneDlg dlg;
        uitest::urlBox(dlg)->setText(u"host.example"_s);
        for (int i = 0; i < 3; ++i)
            pageButtons(dlg, i).edit->setPlainText(u"text %1"_s.arg(i));
        // A search leaves its pattern and its item, the 1 of "text 1".
        QCOMPARE(uitest::search(dlg.bodyPage(), u"\\d+"_s), QStringList());

        pageButtons(dlg, tab).clear->click();
        // For tab 1 this expects "text 0", an empty text and "text 2".
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pageButtons(dlg, i).edit->pageText(), i == tab ? QString() : u"text %1"_s.arg(i));
        QCOMPARE(uitest::urlBox(dlg)->text(), u"host.example"_s);
        QCOMPARE(uitest::patternEdit(dlg.bodyPage())->text(), u"\\d+"_s);
        // The found items outlive the text they came from: the "1" has to be there even after the
        // body page was cleared.
        QCOMPARE(dlg.bodyPage().extractedItems(), MatchResultList({u"1"}));
    }
}

void TestPageCommands::copyTakesTheWholeTextAndLeavesTheCaretAtTheStart()
{
    CTolvaneDlg dlg;
    // The no-break space and the line separator are here on purpose: QPlainTextEdit::toPlainText()
    // turns them into a space and a line break. Copy has to deliver the characters themselves, as
    // pageText() does.
    const QString text =
        u"HTTP/1.1 200 OK\nContent-Type: text/html; charset=gbk\n\n中文 body\u00a0\u2028end"_s;
    for (int tab = 0; tab < 3; ++tab) {
        // All three pages hold the same text, so without this reset a Copy that did nothing would
        // pass on what the page before had left.
        QGuiApplication::clipboard()->setText(u"old"_s);
        PageButtons p = pageButtons(dlg, tab);
        p.edit->setPlainText(text);
        QTextCursor part = p.edit->textCursor();
        // Selects "1.1 200", the characters 5 to 11. Copy has to ignore such a partial selection,
        // take everything and then drop it.
        part.setPosition(5);
        part.setPosition(12, QTextCursor::KeepAnchor);
        p.edit->setTextCursor(part);

        p.copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(!p.edit->textCursor().hasSelection());
        QCOMPARE(p.edit->textCursor().position(), 0);
        QCOMPARE(p.edit->pageText(), text);
    }
}

void TestPageCommands::saveAsWritesTheChosenForm_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fileType");        // its place in the dialog's list; -1 keeps the one offered
    QTest::addColumn<QByteArray>("existing"); // null: no file there before
    QTest::addColumn<QString>("typedName");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<QByteArray>("bytes");
    // UTF-16LE without a byte-order mark, as pages have always been saved, unless UTF-8 is chosen.
    QTest::newRow("abc, header page, the type offered")
        << 0 << u"abc"_s << -1 << QByteArray() << u"out.txt"_s << u"out.txt"_s << QByteArray("a\0b\0c\0", 6);
    // Type 2 is the html entry. An empty page still makes a file, with a length of 0.
    QTest::newRow("empty body page as html")
        << 1 << QString() << 2 << QByteArray() << u"empty.html"_s << u"empty.html"_s << QByteArray();
    // The old file is 5000 bytes long and the new one 6, so a write without truncation would leave
    // a tail. U+4E2D is stored low byte first, as 2d 4e, and the line break as 0a 00.
    QTest::newRow("replaces an existing file, no question")
        << 2 << u"中\nx"_s << 0 << QByteArray(5000, 'z') << u"old.txt"_s << u"old.txt"_s
        << QByteArray("\x2d\x4e\x0a\x00\x78\x00", 6);
    // Type 3 is the entry for all files; the suffix is added even then.
    QTest::newRow("a name without suffix gets .txt")
        << 0 << u"a"_s << 3 << QByteArray() << u"plain"_s << u"plain.txt"_s << QByteArray("a\0", 2);
    // U+D800 without its partner is no valid text, and a converter would replace it. The UTF-16
    // form writes the unit as it stands, 00 d8.
    QTest::newRow("a lone surrogate is kept as it is")
        << 1 << QString(QChar(0xD800)) << 0 << QByteArray() << u"s.txt"_s << u"s.txt"_s
        << QByteArray("\x00\xd8", 2);
    // The expected literal is split before the last "c" because a hex escape takes in every hex
    // digit that follows: "\x20c" would be read as a single escape. The length is given since the
    // bytes contain zeros.
    QTest::newRow("a no-break space and a line separator are kept as they are")
        << 1 << u"a\u00a0b\u2028c"_s << 0 << QByteArray() << u"nbsp.txt"_s << u"nbsp.txt"_s
        << QByteArray("a\0\xa0\0b\0\x28\x20"
                      "c\0",
                      10);
    // UTF-8 without a byte-order mark, which grep, aria2c -i and wget -i read.
    QTest::newRow("UTF-8, extracted page")
        << 2 << u"http://a/1\nhttp://b/中\n"_s << 1 << QByteArray() << u"links.txt"_s << u"links.txt"_s
        << QByteArray("http://a/1\nhttp://b/\xe4\xb8\xad\n");
    QTest::newRow("UTF-8 replaces an existing UTF-16 file")
        << 0 << u"abc"_s << 1 << QByteArray("a\0b\0c\0d\0", 8) << u"old.txt"_s << u"old.txt"_s
        << QByteArray("abc");
    QTest::newRow("UTF-8, empty page")
        << 1 << QString() << 1 << QByteArray() << u"e.txt"_s << u"e.txt"_s << QByteArray();
    // The pair becomes the four bytes f0 9f 98 80. The lone U+DC00 has no UTF-8 form, so ef bf bd,
    // the encoding of U+FFFD, stands in its place.
    QTest::newRow("UTF-8, a pair kept, a lone surrogate becomes U+FFFD")
        << 1 << u"😀x"_s + QChar(0xDC00) << 1 << QByteArray() << u"s.txt"_s << u"s.txt"_s
        << QByteArray("\xf0\x9f\x98\x80x\xef\xbf\xbd");
}

void TestPageCommands::saveAsWritesTheChosenForm()
{
    QFETCH(int, tab);
    QFETCH(QString, text);
    QFETCH(int, fileType);
    QFETCH(QByteArray, existing);
    QFETCH(QString, typedName);
    QFETCH(QString, writtenName);
    QFETCH(QByteArray, bytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The old file is created under writtenName, the name after a suffix has been added, since
    // that is the file the save has to replace.
    if (!existing.isNull())
        writeAll(dir.filePath(writtenName), existing);
    CTolvaneDlg dlg;
    PageButtons p = pageButtons(dlg, tab);
    p.edit->setPlainText(text);

    auto dialog = uitest::answerSaveDialog(dir.filePath(typedName), QString(), fileType);
    auto box = uitest::expectMessageBox();
    p.saveAs->click();
    QVERIFY(dialog->shown);
    QCOMPARE(dialog->proposedName, u"html_content.txt"_s);
    // The fileType column counts in this list: 0 is UTF-16LE, 1 is UTF-8, 2 is html and 3 all
    // files.
    const QStringList types{u"Unicode 文本 (UTF-16LE) (*.txt)"_s, u"UTF-8 文本 (*.txt)"_s,
                            u"html文件(*.html)"_s, u"所有文件(*.*)"_s};
    QCOMPARE(dialog->nameFilters, types);
    // Holds for rows that pick another type too, so it is the type preselected when the dialog
    // opened.
    QCOMPARE(dialog->chosenFilter, types.front());
    QCOMPARE(dialog->defaultSuffix, u"txt"_s);
    QVERIFY(!dialog->confirmsOverwrite);
    QVERIFY(!dialog->native);

    QCOMPARE(readAll(dir.filePath(writtenName)), bytes);
    // Exactly one file may be there. A leftover temporary file, or "plain" beside "plain.txt",
    // would fail this.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({writtenName}));
    QCOMPARE(p.edit->pageText(), text);
    // A box would have opened inside the click, where its watcher answers it.
    QVERIFY(!box->shown);
}

void TestPageCommands::saveAsIntoMissingDirectoryShowsTheMessage()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"no/such/dir/out.txt"_s);
    for (int tab = 0; tab < 3; ++tab) {
        CTolvaneDlg dlg;
        PageButtons p = pageButtons(dlg, tab);
        p.edit->setPlainText(u"abc"_s);
        auto dialog = uitest::answerSaveDialog(target);
        auto box = uitest::expectMessageBox();
        p.saveAs->click();
        QVERIFY(dialog->shown);
        QVERIFY(box->shown);
        QCOMPARE(box->text, u"创建文件失败！"_s);
        QCOMPARE(box->title, u"Tolvane"_s);
        QCOMPARE(box->icon, QMessageBox::Warning);
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(p.edit->pageText(), u"abc"_s);
    }
    // A directory in the file's place cannot be opened as a file either, and stays a directory.
    QVERIFY(QDir(dir.path()).mkdir(u"taken.txt"_s));
    // Calls the writing function directly, without dialog or message box, to see the result code
    // itself.
    QCOMPARE(WriteTextFile(dir.filePath(u"taken.txt"_s), u"abc"_s), WriteResult::OpenFailed);
    QVERIFY(QFileInfo(dir.filePath(u"taken.txt"_s)).isDir());
}

void TestPageCommands::cancelledSaveTouchesNothing()
{
    // The user goes to a folder, keeps the proposed name and cancels: a save that went on after Cancel
    // would land in that folder.
    QTemporaryDir dir;
    CTolvaneDlg dlg;
    dlg.headerPage().textEdit()->setPlainText(u"abc"_s);
    // An empty name stands for Cancel, given after the dialog has gone to the folder.
    auto dialog = uitest::answerSaveDialog(QString(), dir.path());
    auto box = uitest::expectMessageBox();
    // Cancel counts as success: true means that nothing went wrong, not that a file was written.
    // The failed write in the next test gives false.
    QVERIFY(SaveTextToFile(u"abc"_s));
    QVERIFY(dialog->shown);
    // The temporary folder may be reached through a symbolic link, so both paths are resolved
    // before they are compared.
    QCOMPARE(QFileInfo(dialog->directory).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
    QVERIFY(!box->shown);
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestPageCommands::failedWriteKeepsTheFileItReplaces()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"keep.txt"_s);
    const QByteArray old("old contents that must survive");
    writeAll(target, old);

    // A file size limit makes the write fail part-way, as a full disk would.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write call fails with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 4096;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);

    auto dialog = uitest::answerSaveDialog(target);
    auto box = uitest::expectMessageBox();
    // 10000 characters make 20000 bytes in UTF-16, well over the 4096 allowed. The result is kept
    // for later, because a failing check here would leave the function with limit and signal
    // handler still changed.
    const bool result = SaveTextToFile(QString(10000, u'x'));

    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!result);
    QVERIFY(box->shown);
    QVERIFY2(box->text.contains(target), qPrintable(box->text));
    QCOMPARE(readAll(target), old);
    // Hidden files are listed as well, so a temporary file with a leading dot would be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({u"keep.txt"_s}));
}

QTEST_MAIN(TestPageCommands)
#include "test_page_commands.moc"
