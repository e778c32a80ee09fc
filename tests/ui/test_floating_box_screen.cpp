// The floating box on a real X server (CTest runs this under xvfb-run): what the screen shows of the
// window while it floats, and that the window comes back from it. Saves floating_box.png beside the test
// for review.
#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "ui/main/tolvane_dlg.h"
#include "window_controls.h"

class TestFloatingBoxScreen : public QObject
{
    Q_OBJECT
private slots:
    void floatingBoxOnTheScreen();
};

void TestFloatingBoxScreen::floatingBoxOnTheScreen()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));

    CTolvaneDlg dlg;
    dlg.move(120, 90);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    const QSize client = dlg.size();

    uitest::floatingBox(dlg)->click();
    const QSize box = uitest::floatFrame(dlg)->size();
    QTRY_COMPARE(dlg.windowHandle()->geometry().size(), box);
    QTRY_VERIFY(uitest::floatFrame(dlg)->isVisible());

    // The screen around the box: the box shows exactly the frame as the widget paints it, and nothing
    // of the dialog lies beyond it. The server draws on its own time, so the screen is read until it
    // shows the box.
    const QPoint corner = dlg.mapToGlobal(QPoint(0, 0));
    const int margin = 12;
    const QImage painted = dlg.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted.size(), box);
    QImage shot;
    const auto screenShowsBox = [&] {
        shot = dlg.screen()
                   ->grabWindow(0, corner.x() - margin, corner.y() - margin, box.width() + 2 * margin,
                                box.height() + 2 * margin)
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32);
        return shot.copy(margin, margin, box.width(), box.height()) == painted;
    };
    QTRY_VERIFY_WITH_TIMEOUT(screenShowsBox(), 10000);
    QVERIFY(shot.save(QStringLiteral("floating_box.png")));
    // Inside the frame, the program's icon on the window's background.
    const QRgb background = dlg.palette().color(QPalette::Window).rgb();
    QVERIFY(painted.pixel(4, box.height() / 2) == background);
    QVERIFY(painted.pixel(box.width() / 2, box.height() / 2) != background);
    for (const QPoint outside : {QPoint(margin + box.width() + 4, margin + box.height() / 2),
                                 QPoint(margin + box.width() / 2, margin + box.height() + 4)})
        QVERIFY(shot.pixel(outside) != background);

    // Moved by the box itself, then back to the full dialog by a double-click, where the box was.
    QTest::mousePress(&dlg, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&dlg, QPoint(35, 25));
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, QPoint(35, 25));
    const QPoint moved = corner + QPoint(30, 20);
    QTRY_COMPARE(dlg.windowHandle()->geometry().topLeft(), moved);
    QTest::mouseDClick(&dlg, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(dlg.windowHandle()->geometry().size(), client);
    QCOMPARE(dlg.frameGeometry().topLeft(), moved);
    QVERIFY(!uitest::floatingBox(dlg)->isChecked());
    QVERIFY(!uitest::floatFrame(dlg)->isVisible());
}

QTEST_MAIN(TestFloatingBoxScreen)
#include "test_floating_box_screen.moc"
