// Memory that runs out in the window is a message, never a crash: each case runs the main window in a
// child process under a lowered address-space limit (window_memory_child_tool.cpp), where a search's list,
// a charset's text or a page's text cannot be had, and expects the message, the pages as they were and a
// later fetch that works.

#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class TestWindowMemory : public QObject
{
    Q_OBJECT
private slots:
    void runningOutIsAMessage_data();
    void runningOutIsAMessage();
};

void TestWindowMemory::runningOutIsAMessage_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("headroomMiB");
    QTest::addColumn<QString>("choice"); // the charset choice the body page shows after it

    // A search over 16 Mi letters: its copy of the text fits, a list of 16 Mi matches does not; Boost's
    // search thread takes its stack first.
    QTest::newRow("the list of an MFC ATL search") << u"search-atl"_s << 96 << u"自动"_s;
    QTest::newRow("the list of a Boost search") << u"search-boost"_s << 160 << u"自动"_s;
    // A 16 MB body decoded again needs 32 MB for its text; the choice goes back to the text shown.
    QTest::newRow("another charset's text") << u"charset"_s << 24 << u"自动"_s;
    // The body's bytes and text fit, its page text on top of them does not.
    QTest::newRow("a fetched body's page text") << u"page"_s << 80 << u"自动"_s;
}

void TestWindowMemory::runningOutIsAMessage()
{
    QFETCH(QString, what);
    QFETCH(int, headroomMiB);
    QFETCH(QString, choice);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(TOLVANE_WINDOW_MEMORY_CHILD), {what, QString::number(headroomMiB)});
    QVERIFY(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(output, u"message 内存不足\nkept 1\nchoice %1\nlater 1\n"_s.arg(choice));
}

QTEST_MAIN(TestWindowMemory)
#include "test_window_memory.moc"
