#include "ui/main/tolvane_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "app/about_dlg.h"
#include "platform/ui/command_event.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/tab_control.h"
#include "res/app_icon.h"
#include "res/app_strings.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"

using platform::ui::controlById;

namespace {

CTolvaneDlg* g_mainDialog = nullptr;

} // namespace

CTolvaneDlg* mainDialog()
{
    return g_mainDialog;
}

CTolvaneDlg::CTolvaneDlg(QWidget* parent) : QDialog(parent), m_hIcon(res::applicationIcon())
{
    g_mainDialog = this;
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_TOLVANE_DIALOG)).build(this);
    DoDataExchange();
    connectMessageMap();
    OnInitDialog();
    // The Enter key is taken before any control of the window sees it (PreTranslateMessage).
    qApp->installEventFilter(this);
}

CTolvaneDlg::~CTolvaneDlg()
{
    // The fetch's worker reads the pointer below and posts to this window's controls.
    StopFetchAndWait();
    // The progress function must never reach a dialog that is gone.
    if (g_mainDialog == this)
        g_mainDialog = nullptr;
}

void CTolvaneDlg::DoDataExchange()
{
    m_btnPaste = controlById<QPushButton>(this, res::IDC_PASTE);
    m_btnClear = controlById<QPushButton>(this, res::IDC_CLEAR_URL);
    m_btnGet = controlById<QPushButton>(this, res::IDC_GET);
    m_tabCtrl = controlById<platform::ui::TabControl>(this, res::IDC_TAB);
    m_urlEdit = controlById<QLineEdit>(this, res::IDC_URL);
    m_progress = controlById<QProgressBar>(this, res::IDC_PROGRESS);
    m_chkTopmost = controlById<QCheckBox>(this, res::IDC_TOPMOST);
    m_chkFloating = controlById<QCheckBox>(this, res::IDC_FLOATING);
    m_floatFrame = controlById<QLabel>(this, res::IDC_FLOAT_FRAME);
}

void CTolvaneDlg::connectMessageMap()
{
    // The About entry, the internal commands and the mouse come through the event overrides.
    connect(m_btnGet, &QPushButton::clicked, this, &CTolvaneDlg::OnGet);
    connect(controlById<QPushButton>(this, res::IDC_STOP), &QPushButton::clicked, this, &CTolvaneDlg::OnStop);
    connect(m_tabCtrl, &platform::ui::TabControl::selectionChanged, this, &CTolvaneDlg::OnSelchangeTab);
    connect(m_btnPaste, &QPushButton::clicked, this, &CTolvaneDlg::OnPaste);
    connect(m_btnClear, &QPushButton::clicked, this, &CTolvaneDlg::OnClear);
    connect(m_chkTopmost, &QCheckBox::clicked, this, &CTolvaneDlg::OnTopmost);
    connect(m_chkFloating, &QCheckBox::clicked, this, &CTolvaneDlg::OnFloating);
}

bool CTolvaneDlg::OnInitDialog()
{
    RegisterDragDrop(this);
    setWindowIcon(m_hIcon);
    SetupTabsAndPages();
    m_urlEdit->setText(QString::fromUtf16(kDefaultUrl));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    ArrangeControls(true);
    ArrangeControls(false);
    applyMinimumSize();
    m_urlEdit->setFocus();
    return true;
}

void CTolvaneDlg::OnPaste()
{
    // Like an edit control's paste: the clipboard's text replaces the selection; without text on the
    // clipboard the box stays as it is (QLineEdit::paste would still delete the selection).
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

void CTolvaneDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window menu belongs to the window manager on Linux; the About entry lives in a context menu
    // on the dialog's free area instead.
    const QString text = QString::fromUtf16(res::IDS_ABOUTBOX_TEXT);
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

bool CTolvaneDlg::event(QEvent* event)
{
    if (event->type() == platform::ui::CommandEvent::eventType()) {
        switch (static_cast<platform::ui::CommandEvent*>(event)->command()) {
        case res::ID_MAIN_COMMAND:
            OnCommand();
            break;
        case res::ID_MAIN_DOWNLOAD:
            OnDownload();
            break;
        case res::ID_MAIN_SAVEFILE:
            break;
        default:
            return QDialog::event(event);
        }
        event->accept();
        return true;
    }
    return QDialog::event(event);
}

bool CTolvaneDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (PreTranslateMessage(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool CTolvaneDlg::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || target->window() != this)
        return false;
    // Enter in the body page is that page's own Search. The focus decides, not the receiver: a key the
    // page leaves alone travels on to its parents, and must not turn into a fetch there.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == &m_tabHtmlBody || m_tabHtmlBody.isAncestorOf(focus)))
        return false;
    // One press, one fetch: the release and the keyboard's repeats are swallowed.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        OnGet();
    return true;
}
