// The floating box under a real window manager (CTest runs this under xvfb-run; the test starts openbox
// itself, before the application connects, so that Qt sees what the manager supports): the mouse, driven
// through the server's XTEST extension, double-clicks the box at the desktop's double-click speed and
// drags it, as a user's hand does. A move is the window manager's own here, which takes the pointer for as
// long as it runs.
#include <cstdio>

#include <QCheckBox>
#include <QLabel>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "support/peer_process.h"
#include "ui/main/tolvane_dlg.h"
#include "window_controls.h"

// Last: Xlib's macros (None, Bool, Status, ...) must not meet Qt's headers.
#include <X11/Xatom.h>

#include "fake_pointer.h"

namespace {

using uitest::FakePointer;

// Whether a window manager has announced itself on the root window.
bool windowManagerRunning()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return found;
}

std::unique_ptr<tolvane::peers::ChildProcess> windowManager;

} // namespace

class TestFloatingBoxWindowManager : public QObject
{
    Q_OBJECT
private slots:
    void doubleClickAtTheDesktopsSpeedRestoresTheWindow();
    void draggingTheBoxMovesIt();

private:
    static void floatAndWait(CTolvaneDlg& dlg);
};

void TestFloatingBoxWindowManager::floatAndWait(CTolvaneDlg& dlg)
{
    uitest::floatingBox(dlg)->click();
    QTRY_COMPARE(dlg.windowHandle()->geometry().size(), uitest::floatFrame(dlg)->size());
    QTRY_VERIFY(uitest::floatFrame(dlg)->isVisible());
    // The box explains itself: the program's icon, and how to leave it.
    QVERIFY(!uitest::floatFrame(dlg)->pixmap().isNull());
    QCOMPARE(uitest::floatFrame(dlg)->toolTip(), QStringLiteral("双击恢复窗口"));
}

void TestFloatingBoxWindowManager::doubleClickAtTheDesktopsSpeedRestoresTheWindow()
{
    QVERIFY(windowManagerRunning());
    FakePointer pointer;
    QVERIFY(pointer.ready());
    CTolvaneDlg dlg;
    dlg.move(200, 150);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QSize client = dlg.size();
    floatAndWait(dlg);

    // Two clicks as a hand makes them: each held a moment, the second pressed two thirds of the desktop's
    // interval after the first.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const QPoint centre = dlg.mapToGlobal(uitest::floatFrame(dlg)->geometry().center());
    pointer.moveTo(centre);
    // The window has seen the pointer come in before the first press.
    QTRY_VERIFY(uitest::floatFrame(dlg)->underMouse());
    pointer.button(true);
    QTest::qWait(interval / 6);
    pointer.button(false);
    QTest::qWait(interval / 2);
    pointer.button(true);
    QTest::qWait(interval / 6);
    pointer.button(false);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.windowHandle()->geometry().size(), client, 10000);
    QVERIFY(!uitest::floatingBox(dlg)->isChecked());
    QVERIFY(!uitest::floatFrame(dlg)->isVisible());
}

void TestFloatingBoxWindowManager::draggingTheBoxMovesIt()
{
    QVERIFY(windowManagerRunning());
    FakePointer pointer;
    QVERIFY(pointer.ready());
    CTolvaneDlg dlg;
    dlg.move(200, 150);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    floatAndWait(dlg);
    const QPoint before = dlg.frameGeometry().topLeft();

    // Pressed on the box and dragged: the window manager moves it with the pointer, which ends on the box.
    QPoint at = dlg.mapToGlobal(uitest::floatFrame(dlg)->geometry().center());
    pointer.moveTo(at);
    QTRY_VERIFY(uitest::floatFrame(dlg)->underMouse());
    pointer.button(true);
    for (int step = 0; step < 20; ++step) {
        at += QPoint(4, 3);
        pointer.moveTo(at);
        QTest::qWait(20);
    }
    pointer.button(false);
    QTRY_VERIFY_WITH_TIMEOUT(dlg.frameGeometry().topLeft().x() >= before.x() + 40, 10000);
    QTRY_VERIFY(dlg.frameGeometry().topLeft().y() >= before.y() + 30);
    QTRY_VERIFY(dlg.frameGeometry().contains(at));
    // Still the box: a drag is no double-click.
    QVERIFY(uitest::floatingBox(dlg)->isChecked());
}

int main(int argc, char** argv)
{
    // The window manager first: Qt reads what it supports when it connects to the server. A server that
    // has only just come up may turn away the first connection, so the manager gets a few tries.
    QTemporaryDir logs;
    const std::string log = logs.filePath(QStringLiteral("openbox.log")).toStdString();
    for (int attempt = 1; !windowManagerRunning(); ++attempt) {
        windowManager = std::make_unique<tolvane::peers::ChildProcess>(
            std::vector<std::string>{"openbox", "--sm-disable"}, log);
        for (int waited = 0; windowManager->running() && !windowManagerRunning() && waited < 20000;
             waited += 50)
            QTest::qSleep(50);
        if (!windowManagerRunning() && attempt == 3) {
            std::fprintf(stderr, "openbox did not start: %s\n", windowManager->log().c_str());
            return 1;
        }
    }
    QApplication app(argc, argv);
    TestFloatingBoxWindowManager test;
    const int result = QTest::qExec(&test, argc, argv);
    windowManager.reset();
    return result;
}

#include "test_floating_box_wm.moc"
