#include "ui/main/tolvane_dlg.h"

#include <algorithm>
#include <array>
#include <new>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QTabBar>

#include "http/http_client.h"
#include "platform/net/body_limit.h"
#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/queued_call.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/translation.h"
#include "res/app_icon.h"
#include "res/app_strings.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/main/about_dlg.h"
#include "ui/main/fetch_task.h"
#include "ui/main/items_handoff.h"
#include "ui/main/kept_body.h"
#include "ui/main/request_settings_dlg.h"
#include "ui/main/settings_store.h"
#include "ui/main/url_history_box.h"

using platform::ui::Anchor;
using platform::ui::AnchoredControl;
using platform::ui::controlById;

namespace {

// The pages fill the tab control less this inset (pixels), which keeps the tabs and the frame free.
constexpr int kInsetLeft = 10;
constexpr int kInsetTop = 30;
constexpr int kInsetRight = 10;
constexpr int kInsetBottom = 10;

// The main window may not be made smaller than this while its border is dragged, frame included; nor
// lower than the body page needs to show this many lines of its text.
constexpr QSize kMainMinimumWindow(640, 440);
constexpr int kMinimumBodyLines = 8;

// One record for all main dialogs: a newer window's record pass replaces the older.
platform::ui::AnchorLayout& dialogLayout()
{
    static constexpr std::array kTable{
        AnchoredControl{res::IDC_URL_GROUP, Anchor::StretchRight},
        AnchoredControl{res::IDC_URL, Anchor::StretchRight},
        AnchoredControl{res::IDC_PROGRESS, Anchor::StretchRight},
        AnchoredControl{res::IDC_PROGRESS_STATE, Anchor::FollowRight},
        AnchoredControl{res::IDC_FETCH_STATUS, Anchor::StretchRight},
        AnchoredControl{res::IDC_GET, Anchor::FollowRight},
        AnchoredControl{res::IDC_STOP, Anchor::FollowRight},
        AnchoredControl{res::IDC_REQUEST_SETTINGS, Anchor::FollowRight},
        AnchoredControl{res::IDC_TAB, Anchor::StretchRightDown},
    };
    static platform::ui::AnchorLayout layout{kTable};
    return layout;
}

} // namespace

CTolvaneDlg::CTolvaneDlg(SettingsStore* settings, QWidget* parent)
    : QDialog(parent), m_icon(res::applicationIcon()), m_settings(settings),
      m_windowModes(this, kMainMinimumWindow)
{
    // The dialog's messages carry the program's name also where it runs without the application object.
    platform::ui::setMessageBoxTitle(QString::fromUtf8(res::kAppTitle));
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_TOLVANE_DIALOG))
        .replaceControl(
            res::IDC_URL,
            [](QWidget* parent, const platform::ui::ControlTemplate&) { return new UrlHistoryBox(parent); })
        .build(this);
    DoDataExchange();
    connectMessageMap();
    OnInitDialog();
    if (m_settings)
        restoreSettings();
    // The Enter key is taken before any control of the window sees it (PreTranslateMessage).
    qApp->installEventFilter(this);
}

CTolvaneDlg::~CTolvaneDlg()
{
    // The fetch's worker posts to this window; so do the workers of charset choices.
    StopFetchAndWait();
    m_redecodes.clear();
}

void CTolvaneDlg::DoDataExchange()
{
    m_btnPaste = controlById<QPushButton>(this, res::IDC_PASTE);
    m_btnClear = controlById<QPushButton>(this, res::IDC_CLEAR_URL);
    m_btnGet = controlById<QPushButton>(this, res::IDC_GET);
    m_tabCtrl = controlById<platform::ui::TabControl>(this, res::IDC_TAB);
    m_urlBox = controlById<UrlHistoryBox>(this, res::IDC_URL);
    m_urlEdit = m_urlBox->lineEdit();
    m_progress = controlById<QProgressBar>(this, res::IDC_PROGRESS);
    m_progressState = controlById<QLabel>(this, res::IDC_PROGRESS_STATE);
    m_fetchStatus = controlById<QLabel>(this, res::IDC_FETCH_STATUS);
    m_chkTopmost = controlById<QCheckBox>(this, res::IDC_TOPMOST);
    m_chkFloating = controlById<QCheckBox>(this, res::IDC_FLOATING);
    m_floatFrame = controlById<QLabel>(this, res::IDC_FLOAT_FRAME);
}

void CTolvaneDlg::connectMessageMap()
{
    // The About entry and the mouse come through the event overrides.
    connect(m_btnGet, &QPushButton::clicked, this, &CTolvaneDlg::OnGet);
    connect(controlById<QPushButton>(this, res::IDC_STOP), &QPushButton::clicked, this, &CTolvaneDlg::OnStop);
    connect(m_tabCtrl, &platform::ui::TabControl::selectionChanged, this, &CTolvaneDlg::OnSelchangeTab);
    connect(m_btnPaste, &QPushButton::clicked, this, &CTolvaneDlg::OnPaste);
    connect(m_btnClear, &QPushButton::clicked, this, &CTolvaneDlg::OnClear);
    connect(m_chkTopmost, &QCheckBox::clicked, this, &CTolvaneDlg::OnTopmost);
    connect(m_chkFloating, &QCheckBox::clicked, this, &CTolvaneDlg::OnFloating);
    connect(controlById<QPushButton>(this, res::IDC_REQUEST_SETTINGS), &QPushButton::clicked, this,
            &CTolvaneDlg::OnRequestSettings);
    connect(&m_tabHtmlBody, &CUITabHtmlBody::charsetChosen, this, &CTolvaneDlg::OnCharsetChosen);
    // Both read the list the body page's last search left.
    connect(&m_tabHtmlBody, &CUITabHtmlBody::extractRequested, this, &CTolvaneDlg::OnAppendItems);
    connect(&m_tabSourceList, &CUITabSourceList::downloadRequested, this, &CTolvaneDlg::OnDownload);
    connect(&m_tabHtmlBody, &CUITabHtmlBody::searchFinished, this, &CTolvaneDlg::OnSearchFinished);
    connect(&m_receiveTicker, &QTimer::timeout, this, &CTolvaneDlg::showReceiving);
    for (TextPage* page : std::initializer_list<TextPage*>{&m_tabHtmlHead, &m_tabHtmlBody, &m_tabSourceList})
        connect(page, &TextPage::saveFormChosen, this, &CTolvaneDlg::OnSaveFormChosen);
    connect(m_urlBox, &UrlHistoryBox::historyChanged, this, [this] {
        if (m_settings)
            m_settings->setUrlHistory(m_urlBox->history());
    });
}

void CTolvaneDlg::OnInitDialog()
{
    RegisterDragDrop(this);
    setWindowIcon(m_icon);
    // The floating box says what it is and how to leave it.
    const int inner =
        std::min(m_floatFrame->width(), m_floatFrame->height()) - 2 * m_floatFrame->frameWidth() - 4;
    m_floatFrame->setPixmap(m_icon.pixmap(QSize(inner, inner).boundedTo(QSize(32, 32)), devicePixelRatio()));
    m_floatFrame->setAlignment(Qt::AlignCenter);
    m_floatFrame->setToolTip(tr("双击恢复窗口"));
    SetupTabsAndPages();
    m_urlEdit->setText(QString::fromUtf16(kDefaultUrl));
    m_requestSettings.bodyLimit = tolvane::net::kDefaultBodyLimit;
    // As tall as the Get button beside it, as the plain box it replaced was; a list box takes its own
    // height otherwise.
    m_urlBox->resize(m_urlBox->width(), m_btnGet->height());
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_receiveTicker.setInterval(500);
    ArrangeControls(true);
    ArrangeControls(false);
    // The tab area, and with it the body text, grows with the window pixel for pixel: the window, as built,
    // is as much too low for the lines as the text is. With the fonts Tolvane brings, 440 pixels would
    // leave the text about two lines.
    m_windowModes.setMinimumClientHeight(height() + m_tabHtmlBody.heightLackingForLines(kMinimumBodyLines));
    m_windowModes.applyMinimumSize();
    m_urlEdit->setFocus();
}

void CTolvaneDlg::SetupTabsAndPages()
{
    m_tabCtrl->insertItem(0, tr("HTML 头"));
    m_tabCtrl->insertItem(1, tr("HTML 内容"));
    m_tabCtrl->insertItem(2, tr("提取内容"));

    m_tabHtmlHead.Create(m_tabCtrl);
    m_tabHtmlBody.Create(m_tabCtrl);
    m_tabSourceList.Create(m_tabCtrl);
    PlacePages();

    m_tabHtmlHead.show();
    m_tabHtmlBody.hide();
    m_tabSourceList.hide();
    m_tabCtrl->setCurrentIndex(0);
}

void CTolvaneDlg::PlacePages()
{
    // Before the controls exist (a resize during construction) there is nothing to place.
    if (!m_tabCtrl)
        return;
    // The tabs must stay visible whatever the font makes of their height.
    const int top = qMax(kInsetTop, m_tabCtrl->tabBar()->height() + 4);
    const QRect area = m_tabCtrl->rect().adjusted(kInsetLeft, top, -kInsetRight, -kInsetBottom);
    m_tabHtmlHead.setGeometry(area);
    m_tabHtmlBody.setGeometry(area);
    m_tabSourceList.setGeometry(area);
}

void CTolvaneDlg::OnSelchangeTab()
{
    const int tab = m_tabCtrl->currentIndex();
    if (tab < 0 || tab > 2)
        return;
    m_tabHtmlHead.setVisible(tab == 0);
    m_tabHtmlBody.setVisible(tab == 1);
    m_tabSourceList.setVisible(tab == 2);
}

void CTolvaneDlg::ArrangeControls(bool record)
{
    dialogLayout().arrange(this, record);
}

void CTolvaneDlg::restoreSettings()
{
    m_urlBox->setHistory(m_settings->urlHistory());
    m_tabHtmlBody.setPatternStore(&m_settings->settings());
    m_tabHtmlBody.restoreSearchChoice(m_settings->searchEngine(), m_settings->searchPattern());
    OnSaveFormChosen(m_settings->saveForm());
    m_requestSettings = m_settings->requestSettings();
    const SettingsStore::WindowState state = m_settings->windowState();
    if (state.geometry) {
        // The screens may have changed since: the window comes back whole on one of them.
        QList<QRect> screens;
        for (const QScreen* screen : QGuiApplication::screens())
            screens << screen->availableGeometry();
        const QRect place = placeOnScreen(*state.geometry, minimumSize(), screens);
        resize(place.size());
        move(place.topLeft());
    }
    if (state.maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    if (state.topmost) {
        m_chkTopmost->setChecked(true);
        OnTopmost();
    }
}

void CTolvaneDlg::saveSettings()
{
    SettingsStore::WindowState state = m_settings->windowState();
    // A window never shown has no place of its own to keep.
    if (isVisible()) {
        if (m_windowModes.isFloating()) {
            state.geometry = m_windowModes.rectBeforeFloating();
            state.maximized = m_windowModes.statesBeforeFloating().testFlag(Qt::WindowMaximized);
        } else if (isMaximized() || isMinimized()) {
            // Where it goes back to: the frame's offset from the client area is the same there.
            const QRect normal = normalGeometry();
            state.geometry = QRect(normal.topLeft() - (geometry().topLeft() - pos()), normal.size());
            state.maximized = isMaximized();
        } else {
            state.geometry = QRect(pos(), size());
            state.maximized = false;
        }
    }
    state.topmost = m_chkTopmost->isChecked();
    m_settings->setWindowState(state);
    m_settings->setSearchEngine(m_tabHtmlBody.engineName());
    m_settings->setSearchPattern(m_tabHtmlBody.patternText());
    m_settings->setSaveForm(m_saveForm);
    m_settings->sync();
}

void CTolvaneDlg::OnSaveFormChosen(TextFileEncoding form)
{
    m_saveForm = form;
    for (TextPage* page : std::initializer_list<TextPage*>{&m_tabHtmlHead, &m_tabHtmlBody, &m_tabSourceList})
        page->setSaveForm(form);
}

void CTolvaneDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (platform::ui::hasControls(this))
        ArrangeControls(false);
    PlacePages();
}

void CTolvaneDlg::OnPaste()
{
    // The clipboard's text replaces the selection; without text on the clipboard the box stays as it is
    // (QLineEdit::paste would still delete the selection).
    if (!QGuiApplication::clipboard()->text().isEmpty())
        m_urlEdit->paste();
}

void CTolvaneDlg::OnClear()
{
    m_urlEdit->setText(QString());
}

void CTolvaneDlg::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

void CTolvaneDlg::OnRequestSettings()
{
    CRequestSettingsDlg dialog(m_requestSettings, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_requestSettings = dialog.settings();
    if (m_settings)
        m_settings->setRequestSettings(m_requestSettings);
}

void CTolvaneDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window menu belongs to the window manager on Linux; the About entry lives in a context menu
    // on the dialog's free area instead.
    const QString text = tr(res::IDS_ABOUTBOX_TEXT);
    if (text.isEmpty()) {
        QDialog::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.addSeparator();
    QAction* about = menu.addAction(text);
    if (menu.exec(event->globalPos()) == about)
        OnAbout();
}

bool CTolvaneDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Shortcut &&
        PressSharedMnemonic(watched, static_cast<const QShortcutEvent*>(event)))
        return true;
    if (SwitchPageByKey(watched, event))
        return true;
    if (PreTranslateMessage(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool CTolvaneDlg::SwitchPageByKey(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    int step = 0;
    if (mods == Qt::ControlModifier && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown))
        step = 1;
    else if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
              (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab)) ||
             (mods == Qt::ControlModifier && key->key() == Qt::Key_PageUp))
        step = -1;
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (step == 0 || !target || target->window() != this)
        return false;
    TextPage* const pages[] = {&m_tabHtmlHead, &m_tabHtmlBody, &m_tabSourceList};
    const int count = m_tabCtrl->itemCount();
    const int current = m_tabCtrl->currentIndex();
    const QWidget* focus = QApplication::focusWidget();
    const bool onPage = current >= 0 && focus && pages[current]->isAncestorOf(focus);
    const int next = (current + step + count) % count;
    // As a click on the tab would: the page switch follows.
    m_tabCtrl->tabBar()->setCurrentIndex(next);
    if (onPage)
        pages[next]->takeFocus();
    return true;
}

bool CTolvaneDlg::PressSharedMnemonic(QObject* receiver, const QShortcutEvent* event)
{
    if (!event->isAmbiguous())
        return false;
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || target->window() != this)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* side = this;
    for (const QWidget* page :
         {static_cast<const QWidget*>(&m_tabHtmlHead), static_cast<const QWidget*>(&m_tabHtmlBody),
          static_cast<const QWidget*>(&m_tabSourceList)}) {
        if (focus && page->isAncestorOf(focus))
            side = page;
    }
    QAbstractButton* onSide = nullptr;
    QAbstractButton* dialogs = nullptr;
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled() ||
            QKeySequence::mnemonic(button->text()) != event->key())
            continue;
        if (side != this && side->isAncestorOf(button))
            onSide = button;
        else if (button->parentWidget() == this)
            dialogs = button;
    }
    QAbstractButton* chosen = onSide ? onSide : dialogs;
    if (!chosen)
        return false;
    // As Qt presses a button whose letter is its own.
    chosen->animateClick();
    return true;
}

bool CTolvaneDlg::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The list of history entries that opens while a URL is typed is a window of its own; Enter there
    // takes the entry chosen in it, if any, and fetches, as Enter in the box does.
    const bool inCompletion = m_urlBox->ownsCompletionList(receiver);
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || (target->window() != this && !inCompletion))
        return false;
    // Enter in the body page is that page's own Search. The focus decides, not the receiver: a key the
    // page leaves alone travels on to its parents, and must not turn into a fetch there.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == &m_tabHtmlBody || m_tabHtmlBody.isAncestorOf(focus)))
        return false;
    // One press, one fetch: the release and the keyboard's repeats are swallowed.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        if (inCompletion)
            m_urlBox->takeCompletion();
        OnGet();
    }
    return true;
}

void CTolvaneDlg::OnGet()
{
    if (m_fetch)
        return;
    const std::uint64_t serial = ++m_fetchSerial;
    m_btnGet->setEnabled(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progressState->clear();
    m_fetchClock.start();
    // A new response is read by its own charset; the body page's text is the fetch's from now on.
    ++m_redecodeSerial;
    m_tabHtmlBody.resetCharsetChoice();
    m_tabHtmlBody.setCharsetChoiceEnabled(false);
    // The shown body's buffer takes the new body unless a charset choice still decodes from it.
    tolvane::net::ByteBuffer buffer;
    if (m_received.use_count() == 1)
        buffer = m_received->takeBuffer();
    m_received.reset();
    // The worker's reports come to this window's thread, in the order they were made. The window keeps the
    // task, and with it everything the worker uses, until the worker has been joined.
    FetchTask::Reports reports;
    reports.responded = [this, serial](std::uint32_t contentLength) {
        platform::ui::queueCall(this, [this, serial, contentLength] { OnResponded(serial, contentLength); });
    };
    reports.progress = [this, serial](BodyProgress progress) {
        platform::ui::queueCall(this, [this, serial, progress] { FetchProgress(serial, progress); });
    };
    reports.finished = [this, serial] {
        platform::ui::queueCall(this, [this, serial] { OnFetchDone(serial); });
    };
    FetchOptions options = m_requestSettings;
    // A limit a script set for this run wins over the one the user keeps.
    if (tolvane::net::bodyLimitOfEnvironment())
        options.bodyLimit = 0;
    // The worker gets characters of its own, not the URL box's shared ones: the box frees those inside Qt,
    // whose reference counts ThreadSanitizer cannot see.
    QString typed = m_urlEdit->text();
    typed.detach();
    try {
        m_fetch = std::make_shared<FetchTask>(std::move(typed), std::move(options), std::move(buffer),
                                              std::move(reports));
    } catch (const std::exception&) {
        // No memory for the task, or for its thread's stack: nothing was asked of the server.
        m_btnGet->setEnabled(true);
        m_tabHtmlBody.setCharsetChoiceEnabled(true);
        platform::ui::messageBox(platform::ui::outOfMemoryText(), this);
    }
}

void CTolvaneDlg::OnResponded(std::uint64_t serial, std::uint32_t contentLength)
{
    if (!m_fetch || serial != m_fetchSerial)
        return;
    // Without a length there is no share to show: the bar shows that it works (Qt's busy bar).
    if (contentLength == 0)
        m_progress->setRange(0, 0);
    else
        m_progress->setRange(0, 100);
    // Each attempt's body starts from nothing.
    m_announcedLength = contentLength;
    m_receiveRate.restart(m_fetchClock.elapsed());
    m_receiveTicker.start();
    showReceiving();
}

void CTolvaneDlg::FetchProgress(std::uint64_t serial, BodyProgress progress)
{
    if (!m_fetch || serial != m_fetchSerial)
        return;
    if (progress.percent)
        m_progress->setValue(*progress.percent);
    m_receiveRate.add(m_fetchClock.elapsed(), progress.received);
    showReceiving();
}

void CTolvaneDlg::showReceiving()
{
    if (!m_fetch)
        return;
    m_fetchStatus->setText(ReceivingText(m_receiveRate.received(), m_announcedLength,
                                         m_receiveRate.bytesPerSecond(m_fetchClock.elapsed())));
}

void CTolvaneDlg::OnFetchDone(std::uint64_t serial)
{
    if (!m_fetch || serial != m_fetchSerial)
        return; // a fetch that was stopped and waited for before its report came
    m_fetch->join();
    const std::shared_ptr<FetchTask> task = m_fetch;
    m_receiveTicker.stop();

    // The bar ends full for a whole exchange; one that was stopped or failed stays where it was (a busy
    // bar stops at 0), and the word beside it says why.
    const bool busy = m_progress->maximum() == 0;
    m_progress->setRange(0, 100);
    if (task->ok) {
        m_progress->setValue(100);
    } else {
        if (busy)
            m_progress->setValue(0);
        m_progressState->setText(task->wasStopped() ? tr("已停止") : tr("失败"));
    }
    m_summary = task->summary;
    m_summary.stopped = task->wasStopped();
    m_fetchStatus->setText(FetchStatusText(m_summary));
    m_received = task->received;

    // The history holds what was fetched, not every typing mistake: a URL that got no answer stays out.
    if (task->summary.responded)
        m_urlBox->remember(task->url);
    m_tabHtmlHead.SetHeaderText(std::move(task->header));
    const bool noResponse = !task->summary.responded && !task->wasStopped() && task->summary.error != 0;
    ShowBody(std::move(task->body), [this, task, noResponse] {
        if (m_fetch != task)
            return;
        m_fetch.reset();
        m_btnGet->setEnabled(true);
        m_tabHtmlBody.setCharsetChoiceEnabled(true);
        if (noResponse)
            platform::ui::messageBox(
                platform::ui::fetchFailureText(task->summary.error, task->summary.failureDetail), this);
    });
}

void CTolvaneDlg::ShowBody(QString text, std::function<void()> finished)
{
    // A body still going in ends where it stands, and its own `finished` runs first.
    m_tabHtmlBody.ForgetSearchDisplay();
    m_tabHtmlBody.showText(std::move(text), std::move(finished));
}

void CTolvaneDlg::OnCharsetChosen()
{
    if (m_fetch || !m_received)
        return;
    const std::uint64_t serial = ++m_redecodeSerial;
    try {
        m_redecodes[serial] =
            std::make_unique<RedecodeTask>(m_received, m_tabHtmlBody.chosenEncoding(), [this, serial] {
                platform::ui::queueCall(this, [this, serial] { OnRedecoded(serial); });
            });
    } catch (const std::exception&) {
        // No memory for the task, or for its thread's stack.
        m_redecodes.erase(serial);
        RefuseCharsetChoice(platform::ui::outOfMemoryText());
    }
}

void CTolvaneDlg::RefuseCharsetChoice(const QString& why)
{
    m_tabHtmlBody.showCharsetChoice(m_summary.charset.source == tolvane::net::CharsetSource::Chosen
                                        ? m_summary.charset.encoding
                                        : std::string());
    platform::ui::messageBox(why, this);
}

void CTolvaneDlg::OnRedecoded(std::uint64_t serial)
{
    const auto done = m_redecodes.find(serial);
    if (done == m_redecodes.end())
        return;
    const std::unique_ptr<RedecodeTask> task = std::move(done->second);
    m_redecodes.erase(done);
    // A later choice, or a fetch begun since, has the last word.
    if (serial != m_redecodeSerial)
        return;
    // The page keeps its text unless the new one can go in whole.
    if (task->unreadable) {
        RefuseCharsetChoice(tr("无法读回保存的响应内容，没有换用所选的编码。"));
        return;
    }
    if (task->outOfMemory || !m_tabHtmlBody.textEdit()->hasRoomFor(task->text.size())) {
        task->text = QString();
        RefuseCharsetChoice(platform::ui::outOfMemoryText());
        return;
    }
    m_summary.charset = task->used;
    m_fetchStatus->setText(FetchStatusText(m_summary));
    // Putting the text in ends the load of an earlier choice, whose end must not clear this one's mark;
    // a short text is all in before ShowBody returns.
    m_redecodeShowing = serial;
    ShowBody(std::move(task->text), [this, serial] {
        if (m_redecodeShowing == serial)
            m_redecodeShowing = 0;
    });
}

void CTolvaneDlg::OnStop()
{
    if (m_fetch)
        m_fetch->abort();
}

void CTolvaneDlg::StopFetchAndWait()
{
    if (!m_fetch)
        return;
    const std::shared_ptr<FetchTask> task = std::move(m_fetch);
    m_receiveTicker.stop();
    m_tabHtmlBody.stopLoading();
    task->abort();
    task->join();
    if (m_btnGet)
        m_btnGet->setEnabled(true);
    m_tabHtmlBody.setCharsetChoiceEnabled(true);
}

void CTolvaneDlg::done(int result)
{
    StopFetchAndWait();
    m_tabHtmlBody.StopSearchAndWait();
    if (m_settings)
        saveSettings();
    QDialog::done(result);
}

void CTolvaneDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape reaches the dialog from the URL box and from every page, none of which takes it.
    if (event->matches(QKeySequence::Cancel)) {
        OnEscape();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTolvaneDlg::OnEscape()
{
    m_tabHtmlBody.StopSearchAndWait();
    // Escape is a quick key to press by mistake, and the close box is there for leaving without a question.
    if (PagesHoldText()) {
        QMessageBox box(QMessageBox::Question, QString::fromUtf8(res::kAppTitle),
                        tr("退出 Tolvane？页面上的内容将丢失。"), QMessageBox::NoButton, this);
        QPushButton* quit = box.addButton(tr("退出"), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(tr("取消"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() != quit)
            return;
    }
    reject();
}

bool CTolvaneDlg::PagesHoldText() const
{
    const std::initializer_list<const TextPage*> pages{&m_tabHtmlHead, &m_tabHtmlBody, &m_tabSourceList};
    return std::any_of(pages.begin(), pages.end(), [](const TextPage* page) { return page->holdsText(); });
}

void CTolvaneDlg::OnAppendItems()
{
    // Millions of items become text here, all at once.
    try {
        AppendItemLines(m_tabSourceList, m_tabHtmlBody.extractedItems());
    } catch (const std::bad_alloc&) {
        platform::ui::messageBox(platform::ui::outOfMemoryText(), this);
    }
    m_tabHtmlBody.forgetReadSearchText();
}

void CTolvaneDlg::OnSearchFinished()
{
    m_itemsPage.pageUrl = m_summary.finalUrl.toStdString();
    m_itemsPage.userAgent = m_summary.userAgent.toStdString();
    m_tabSourceList.showItemsToHandOver(m_tabHtmlBody.extractedItems().size());
}

void CTolvaneDlg::OnDownload()
{
    tolvane::handoff::PageContext page = m_itemsPage;
    page.document = m_tabHtmlBody.searchedText();
    tolvane::handoff::HandoffReport report;
    try {
        report = HandItemsToDownloadManager(m_tabHtmlBody.extractedItems(), page);
    } catch (const std::bad_alloc&) {
        m_tabHtmlBody.forgetReadSearchText();
        platform::ui::messageBox(platform::ui::outOfMemoryText(), this);
        return;
    }
    m_tabHtmlBody.forgetReadSearchText();
    const QString text = QString::fromStdString(handoffReportText(report, platform::ui::coreText));
    // Said on the page every time, so that a hand-off that did nothing is never taken for one that worked;
    // a refused item also stops the user with a box, as a refusal always did.
    m_tabSourceList.showHandoffReport(text);
    if (report.refusal)
        platform::ui::messageBox(text, this);
}

void CTolvaneDlg::OnTopmost()
{
    m_windowModes.setTopmost(m_chkTopmost->isChecked());
}

void CTolvaneDlg::OnFloating()
{
    if (m_chkFloating->isChecked())
        m_windowModes.enterFloating(m_floatFrame);
    else
        m_windowModes.leaveFloating(m_floatFrame, m_chkTopmost->isChecked());
}

void CTolvaneDlg::mousePressEvent(QMouseEvent* event)
{
    m_windowModes.mousePress(event);
    QDialog::mousePressEvent(event);
}

void CTolvaneDlg::mouseMoveEvent(QMouseEvent* event)
{
    m_windowModes.mouseMove(event);
    QDialog::mouseMoveEvent(event);
}

void CTolvaneDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_windowModes.mouseRelease(event);
    QDialog::mouseReleaseEvent(event);
}

void CTolvaneDlg::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_windowModes.cancelMove();
    m_chkFloating->setChecked(false);
    OnFloating();
    QDialog::mouseDoubleClickEvent(event);
}

void CTolvaneDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The window manager's frame becomes known once the window is on the screen.
    m_windowModes.applyMinimumSize();
}

void CTolvaneDlg::OnTextDropped(QString text)
{
    m_tabHtmlHead.SetHeaderText(std::move(text));
}
