// Text dragged from another program onto the main dialog over a real X server (CTest runs this under
// xvfb-run): the pointer is driven through the server's XTEST extension, so the drag goes through the
// X drag-and-drop protocol between two processes exactly as with a user's mouse.
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "platform/ui/tab_control.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/page_text_edit.h"
#include "ui_test_support.h"
#include "window_controls.h"

// Last: Xlib's macros (None, Bool, Status, ...) must not meet Qt's headers.
#include "fake_pointer.h"

using namespace Qt::StringLiterals;
using uitest::FakePointer;
using uitest::MessageBoxWatch;

namespace {

// Whether a drag has reached the dialog, on whichever of its widgets. Its answer, taken or refused,
// holds for the whole dialog, so the source tells it no more positions inside it: the first one is all
// there is to wait for. Installed after the dialog's own handling, it sees each event first.
class DragArrival : public QObject
{
public:
    explicit DragArrival(QWidget* target) : m_target(target) { qApp->installEventFilter(this); }
    bool arrived = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::DragEnter && widget && widget->window() == m_target)
            arrived = true;
        return false;
    }

private:
    QWidget* m_target;
};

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
    QTest::addColumn<QString>("text");  // a path stands for that file
    QTest::addColumn<bool>("ontoBody"); // released over the body text area, else over the URL box
    QTest::addColumn<bool>("taken");
    QTest::newRow("text onto the URL box") << u"拖来的文字 dropped from another program"_s << false << true;
    QTest::newRow("text onto the body text") << u"拖到正文上 onto the body"_s << true << true;
    QTest::newRow("a file onto the body text") << u"/tmp/tolvane-dragged-file.txt"_s << true << false;
}

void TestX11Drop::dragFromAnotherProgram()
{
    QFETCH(QString, text);
    QFETCH(bool, ontoBody);
    QFETCH(bool, taken);
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    FakePointer pointer;
    QVERIFY2(pointer.ready(), "no X server with the XTEST extension: CTest runs this test under xvfb-run");

    CTolvaneDlg dlg;
    dlg.move(20, 20);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.headerPage().textEdit()->setPlainText(u"earlier header"_s);
    const QString url = uitest::urlBox(dlg)->text();
    PageTextEdit* body = dlg.bodyPage().textEdit();
    body->setPlainText(u"earlier body"_s);
    if (ontoBody) {
        uitest::tabControl(dlg)->tabBar()->setCurrentIndex(1);
        QTRY_VERIFY(body->isVisible());
    }

    const QPoint sourceAt(dlg.frameGeometry().right() + 40, 60);
    QProcess source;
    source.start(QStringLiteral(TOLVANE_DRAG_SOURCE),
                 {QString::number(sourceAt.x()), QString::number(sourceAt.y()), text});
    QVERIFY(source.waitForStarted());
    QByteArray sourceOutput;
    const auto sourceSaid = [&](const QByteArray& line) {
        sourceOutput += source.readAllStandardOutput();
        return sourceOutput.split('\n').contains(line);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(sourceSaid("ready"),
                              qPrintable(QString::fromUtf8(sourceOutput + source.readAllStandardError())),
                              10000);

    MessageBoxWatch box;
    DragArrival drag(&dlg);
    // Released over the URL box or the body text: the dialog takes the text, they keep their own.
    QWidget* over = ontoBody ? static_cast<QWidget*>(body) : uitest::urlBox(dlg);
    const QPoint target = over->mapToGlobal(over->rect().center());
    const QPoint from = sourceAt + QPoint(80, 50);
    pointer.moveTo(from);
    pointer.button(true);
    QTRY_VERIFY_WITH_TIMEOUT(sourceSaid("dragging"), 10000);
    const int steps = 25;
    for (int i = 1; i <= steps; ++i)
        pointer.moveTo(from + (target - from) * i / steps);
    QTRY_VERIFY_WITH_TIMEOUT(drag.arrived, 10000);
    pointer.button(false);

    if (taken) {
        QTRY_COMPARE_WITH_TIMEOUT(box.texts.size(), 1, 10000);
        QCOMPARE(box.texts.front(), text);
        QCOMPARE(dlg.headerPage().textEdit()->pageText(), text);
    }
    // The source hears of the move effect, or of the refusal.
    QVERIFY(source.state() == QProcess::NotRunning || source.waitForFinished(10000));
    sourceOutput += source.readAllStandardOutput();
    QCOMPARE(sourceOutput.split('\n').value(2), taken ? "move"_ba : "ignore"_ba);
    QCOMPARE(box.texts.size(), taken ? 1 : 0);
    if (!taken)
        QCOMPARE(dlg.headerPage().textEdit()->pageText(), u"earlier header"_s);
    QCOMPARE(uitest::urlBox(dlg)->text(), url);
    QCOMPARE(body->pageText(), u"earlier body"_s);
    QVERIFY(!dlg.holdsData());
}

QTEST_MAIN(TestX11Drop)
#include "test_x11_drop.moc"
