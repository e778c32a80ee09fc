// Text dragged from another program onto the main dialog over a real X server (CTest runs this under
// xvfb-run): the pointer is driven through the server's XTEST extension, so the drag goes through the
// X drag-and-drop protocol between two processes exactly as with a user's mouse. Elsewhere it skips.
#include <dlfcn.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "ui/main/tolvane_dlg.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using uitest::MessageBoxWatch;

namespace {

// The few XTEST calls the test needs, looked up at run time: only the libraries' run-time parts are
// installed, and a machine without them skips the test instead of failing to build.
class FakePointer
{
public:
    FakePointer()
    {
        m_x11 = dlopen("libX11.so.6", RTLD_NOW);
        m_xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!m_x11 || !m_xtst)
            return;
        m_open = reinterpret_cast<OpenDisplay>(dlsym(m_x11, "XOpenDisplay"));
        m_close = reinterpret_cast<CloseDisplay>(dlsym(m_x11, "XCloseDisplay"));
        m_flush = reinterpret_cast<Flush>(dlsym(m_x11, "XFlush"));
        m_motion = reinterpret_cast<Motion>(dlsym(m_xtst, "XTestFakeMotionEvent"));
        m_button = reinterpret_cast<Button>(dlsym(m_xtst, "XTestFakeButtonEvent"));
        if (m_open && m_close && m_flush && m_motion && m_button)
            m_display = m_open(nullptr);
    }
    ~FakePointer()
    {
        if (m_display)
            m_close(m_display);
        if (m_xtst)
            dlclose(m_xtst);
        if (m_x11)
            dlclose(m_x11);
    }
    bool ready() const { return m_display != nullptr; }
    void moveTo(QPoint p)
    {
        m_motion(m_display, -1, p.x(), p.y(), 0);
        m_flush(m_display);
    }
    void button(bool press)
    {
        m_button(m_display, 1, press ? 1 : 0, 0);
        m_flush(m_display);
    }

private:
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*)(void*);
    using Flush = int (*)(void*);
    using Motion = int (*)(void*, int, int, int, unsigned long);
    using Button = int (*)(void*, unsigned int, int, unsigned long);
    void* m_x11 = nullptr;
    void* m_xtst = nullptr;
    void* m_display = nullptr;
    OpenDisplay m_open = nullptr;
    CloseDisplay m_close = nullptr;
    Flush m_flush = nullptr;
    Motion m_motion = nullptr;
    Button m_button = nullptr;
};

// Drags with the fake pointer from `from` to `to` in small steps, the button held, then releases.
void dragWithPointer(FakePointer& pointer, QPoint from, QPoint to)
{
    pointer.moveTo(from);
    QTest::qWait(100);
    pointer.button(true);
    QTest::qWait(300); // the source starts its drag on the press
    const int steps = 25;
    for (int i = 1; i <= steps; ++i) {
        pointer.moveTo(from + (to - from) * i / steps);
        QTest::qWait(20);
    }
    QTest::qWait(200);
    pointer.button(false);
}

} // namespace

class TestX11Drop : public QObject
{
    Q_OBJECT
private slots:
    void dragFromAnotherProgram_data();
    void dragFromAnotherProgram();
};

void TestX11Drop::dragFromAnotherProgram_data()
{
    QTest::addColumn<QString>("text"); // a path stands for that file
    QTest::addColumn<bool>("taken");
    QTest::newRow("text") << u"拖来的文字 dropped from another program"_s << true;
    QTest::newRow("a file") << u"/tmp/tolvane-dragged-file.txt"_s << false;
}

void TestX11Drop::dragFromAnotherProgram()
{
    QFETCH(QString, text);
    QFETCH(bool, taken);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server: CTest runs this test under xvfb-run, which was not found when configuring");
    FakePointer pointer;
    if (!pointer.ready())
        QSKIP("the X server offers no XTEST, or libX11/libXtst are missing");

    CTolvaneDlg dlg;
    dlg.move(20, 20);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.m_tabHtmlHead.richEdit()->setPlainText(u"earlier header"_s);
    const QString url = dlg.m_urlEdit->text();

    const QPoint sourceAt(dlg.frameGeometry().right() + 40, 60);
    QProcess source;
    source.start(QStringLiteral(TOLVANE_DRAG_SOURCE),
                 {QString::number(sourceAt.x()), QString::number(sourceAt.y()), text});
    QVERIFY(source.waitForStarted());
    QByteArray sourceOutput;
    QTRY_VERIFY2_WITH_TIMEOUT((sourceOutput += source.readAllStandardOutput()).contains("ready"),
                              qPrintable(QString::fromUtf8(sourceOutput + source.readAllStandardError())),
                              10000);

    MessageBoxWatch box;
    // Dropped on the URL box: the dialog takes it, the box keeps its text.
    const QPoint target = dlg.m_urlEdit->mapToGlobal(dlg.m_urlEdit->rect().center());
    dragWithPointer(pointer, sourceAt + QPoint(80, 50), target);

    if (taken) {
        QTRY_COMPARE_WITH_TIMEOUT(box.shown, 1, 10000);
        QCOMPARE(box.text, text);
        QCOMPARE(dlg.m_tabHtmlHead.richEdit()->toPlainText(), text);
    }
    // The source hears of the move effect, or of the refusal.
    if (source.state() != QProcess::NotRunning)
        QVERIFY(source.waitForFinished(10000));
    sourceOutput += source.readAllStandardOutput();
    QCOMPARE(sourceOutput.split('\n').value(1), taken ? "move"_ba : "ignore"_ba);
    QCOMPARE(box.shown, taken ? 1 : 0);
    if (!taken)
        QCOMPARE(dlg.m_tabHtmlHead.richEdit()->toPlainText(), u"earlier header"_s);
    QCOMPARE(dlg.m_urlEdit->text(), url);
    QVERIFY(!dlg.holdsData());
}

QTEST_MAIN(TestX11Drop)
#include "test_x11_drop.moc"
