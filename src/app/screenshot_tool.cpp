// Review tool: renders the main dialog on each of its tabs, at its smallest on the body page (a body of
// forty lines) and as the floating box, its body page during and after a long search, after a pattern
// it refuses (and the message saying why) and holding a minified page (one long line, wrapped, its links
// highlighted), the common patterns dialog, the request settings (with a wrong header line, as the user
// sees it while typing) and the About box to PNG files, without a display, in the interface language the
// environment picks as the program does (LANGUAGE, LC_ALL, LANG).
// Usage: tolvane_screenshot <output-dir>
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTimer>

#include "platform/net/body_limit.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/fonts.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/translation.h"
#include "res/app_icon.h"
#include "res/resource_ids.h"
#include "ui/main/about_dlg.h"
#include "ui/main/request_settings_dlg.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/body_text_edit.h"
#include "ui/pages/ui_reg_express.h"

namespace {

using platform::ui::controlById;

// As the user would: through the tab bar, so the page switch runs.
void showTab(CTolvaneDlg& dlg, int tab)
{
    controlById<platform::ui::TabControl>(&dlg, res::IDC_TAB)->tabBar()->setCurrentIndex(tab);
}

bool save(QWidget* w, const QString& path)
{
    if (!w->grab().save(path, "PNG")) {
        std::fprintf(stderr, "tolvane_screenshot: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output-dir>\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const platform::ui::InterfaceTranslation translation(QLocale::system().uiLanguages());
    QApplication::setFont(platform::ui::applicationFont());
    QApplication::setWindowIcon(res::applicationIcon());
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        std::fprintf(stderr, "tolvane_screenshot: cannot create %s\n", argv[1]);
        return 1;
    }

    CTolvaneDlg dlg;
    dlg.show();
    QApplication::processEvents();
    const char* names[] = {"main-header.png", "main-body.png", "main-extracted.png"};
    bool ok = true;
    for (int tab = 0; tab < 3; ++tab) {
        showTab(dlg, tab);
        QApplication::processEvents();
        ok = save(&dlg, out.filePath(QString::fromLatin1(names[tab]))) && ok;
    }
    // The smallest the window may be made, on the body page: every control must still have its room. A
    // window of its own, sized before it is shown: the offscreen platform does not repaint a shown
    // window's pages after a resize.
    {
        CTolvaneDlg small;
        small.resize(small.minimumSize());
        QString lines;
        for (int i = 1; i <= 40; ++i)
            lines += QStringLiteral("<p>line %1</p>\n").arg(i);
        small.bodyPage().showText(lines);
        small.show();
        showTab(small, 1);
        QApplication::processEvents();
        ok = save(&small, out.filePath(QStringLiteral("main-minimum.png"))) && ok;
        // The floating box it shrinks to, with its tip.
        controlById<QCheckBox>(&small, res::IDC_FLOATING)->click();
        QApplication::processEvents();
        ok = save(&small, out.filePath(QStringLiteral("floating-box.png"))) && ok;
        std::printf("floating box tip: %s\n",
                    qPrintable(controlById<QWidget>(&small, res::IDC_FLOAT_FRAME)->toolTip()));
    }
    CUIRegExpress patterns(kEngineATL, {}, &dlg);
    patterns.show();
    QApplication::processEvents();
    ok = save(&patterns, out.filePath(QStringLiteral("common-patterns.png"))) && ok;
    FetchOptions request;
    request.userAgent = userAgentPresets()[1].userAgent;
    request.extraHeaders = u"Accept-Language: zh-CN,zh;q=0.9\nReferer: https://www.example.com/\nX Token: 1";
    request.cookies = u"session=abc123; theme=dark";
    request.bodyLimit = tolvane::net::kDefaultBodyLimit;
    CRequestSettingsDlg requestSettings(request, &dlg);
    requestSettings.show();
    QApplication::processEvents();
    ok = save(&requestSettings, out.filePath(QStringLiteral("request-settings.png"))) && ok;
    requestSettings.hide();
    // The body page while a search runs long, then once it was stopped: a pattern that backtracks
    // exponentially over 40 "a".
    CUITabHtmlBody& body = dlg.bodyPage();
    auto* pattern = controlById<QLineEdit>(&body, res::IDC_BODY_PATTERN);
    const auto* stop = controlById<QWidget>(&body, res::IDC_BODY_SEARCH_ROW)->findChild<QPushButton*>();
    showTab(dlg, 1);
    body.textEdit()->setPlainText(QString(40, u'a'));
    pattern->setText(QStringLiteral("(a*)*b"));
    body.OnSearch();
    QElapsedTimer waited;
    waited.start();
    while (!stop->isVisible() && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ok = save(&dlg, out.filePath(QStringLiteral("main-body-searching.png"))) && ok;
    body.OnStopSearch();
    while (body.isSearching() && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ok = save(&dlg, out.filePath(QStringLiteral("main-body-stopped.png"))) && ok;

    // A pattern the engine refuses: the message that says why and where, then the pattern box pointing
    // at the place.
    pattern->setText(QStringLiteral("href=\"([^\"]*\""));
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                ok = save(box, out.filePath(QStringLiteral("pattern-refused-message.png"))) && ok;
                box->accept();
            }
        }
    });
    boxWatch.start(50);
    body.OnSearch();
    waited.restart();
    while (body.isSearching() && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    boxWatch.stop();
    QApplication::processEvents();
    ok = save(&dlg, out.filePath(QStringLiteral("main-body-pattern-refused.png"))) && ok;

    CAboutDlg about(&dlg);
    about.show();
    QApplication::processEvents();
    ok = save(&about, out.filePath(QStringLiteral("about.png"))) && ok;
    about.hide();

    // The body page on a minified page: one long line, wrapped, in segments; its links highlighted.
    QString line = QStringLiteral("<!DOCTYPE html>\n<html><head><title>示例</title></head>\n");
    for (int i = 0; line.size() < 200000; ++i)
        line += QStringLiteral(
                    "<li class=\"item\"><a href=\"https://www.example.com/item/%1.html\">条目 %1</a></li>")
                    .arg(i);
    line += QStringLiteral("\n</html>\n");
    showTab(dlg, 1);
    body.showText(line);
    while (body.textEdit()->isLoading())
        QApplication::processEvents();
    pattern->setText(QStringLiteral("href=\"[^\"]*\""));
    body.OnSearch();
    waited.restart();
    while (body.isSearching() && waited.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Where the first segment ends and the second begins.
    QTextBlock second = body.textEdit()->document()->begin();
    while (second.isValid() && !body.textEdit()->isContinuation(second))
        second = second.next();
    body.textEdit()->setTextCursor(QTextCursor(second));
    body.textEdit()->centerCursor();
    QApplication::processEvents();
    ok = save(&dlg, out.filePath(QStringLiteral("main-body-long-line.png"))) && ok;

    // The current match after F3 from the pattern box, among the other highlights, in the light colours
    // and in dark ones.
    pattern->setFocus();
    for (int i = 0; i < 3; ++i)
        body.OnFindNext();
    QApplication::processEvents();
    ok = save(&dlg, out.filePath(QStringLiteral("main-body-current-match.png"))) && ok;
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
    QApplication::setPalette(dark);
    QApplication::processEvents();
    ok = save(&dlg, out.filePath(QStringLiteral("main-body-current-match-dark.png"))) && ok;
    return ok ? 0 : 1;
}
