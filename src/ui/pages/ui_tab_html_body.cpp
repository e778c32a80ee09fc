#include "ui/pages/ui_tab_html_body.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "regex/regexp_strategy.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/text_page_commands.h"

using platform::ui::controlById;

bool CUITabHtmlBody::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_HTML_BODY))
        // The body text carries the line-number gutter and the highlighting.
        .replaceControl(
            res::IDC_BODY_TEXT,
            [](QWidget* host, const platform::ui::ControlTemplate&) { return new BodyTextEdit(host); })
        .build(this);
    DoDataExchange();

    const auto button = [this](int id) { return controlById<QPushButton>(this, id); };
    connect(button(res::IDC_BODY_CLEAR), &QPushButton::clicked, this, &CUITabHtmlBody::OnClear);
    connect(button(res::IDC_BODY_SEARCH), &QPushButton::clicked, this, &CUITabHtmlBody::OnSearch);
    connect(button(res::IDC_BODY_COPY), &QPushButton::clicked, this, &CUITabHtmlBody::OnCopy);
    connect(button(res::IDC_BODY_EXTRACT), &QPushButton::clicked, this, &CUITabHtmlBody::OnExtract);
    connect(button(res::IDC_BODY_SAVEAS), &QPushButton::clicked, this, &CUITabHtmlBody::OnSaveAs);
    connect(button(res::IDC_BODY_COMMON), &QPushButton::clicked, this, &CUITabHtmlBody::OnRegExpress);
    // The Enter key is taken before the control that has the focus sees it (PreTranslateMessage).
    qApp->installEventFilter(this);
    return OnInitDialog();
}

void CUITabHtmlBody::DoDataExchange()
{
    m_richEdit = controlById<BodyTextEdit>(this, res::IDC_BODY_TEXT);
    m_patternEdit = controlById<QLineEdit>(this, res::IDC_BODY_PATTERN);
    m_engineCombo = controlById<QComboBox>(this, res::IDC_BODY_ENGINE);
    m_countEdit = controlById<QLineEdit>(this, res::IDC_BODY_COUNT);
}

bool CUITabHtmlBody::OnInitDialog()
{
    InstallLineNumberGutter(m_richEdit);

    m_engineCombo->insertItem(0, QStringLiteral("Boost"), kEngineBoost);
    m_engineCombo->insertItem(1, QStringLiteral("MFC ATL"), kEngineATL);
    m_engineCombo->setCurrentIndex(0);
    ArrangeControls(true);
    ArrangeControls(false);
    return true;
}

CUITabHtmlBody::~CUITabHtmlBody()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool CUITabHtmlBody::eventFilter(QObject* watched, QEvent* event)
{
    if (PreTranslateMessage(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool CUITabHtmlBody::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The focus decides: key events travel on to the parents of the control that has it, and the page
    // must see each press once, on whichever widget it arrives first.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == this || isAncestorOf(focus)) || !qobject_cast<QWidget*>(receiver))
        return false;
    // One press, one search: the release and the keyboard's repeats are swallowed.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        OnSearch();
    return true;
}

void CUITabHtmlBody::keyPressEvent(QKeyEvent* event)
{
    if (!PassEscapeToMainDialog(event))
        QDialog::keyPressEvent(event);
}

void CUITabHtmlBody::OnClear()
{
    ClearPageText(m_richEdit);
}

void CUITabHtmlBody::OnCopy()
{
    CopyPageText(m_richEdit);
}

void CUITabHtmlBody::OnSaveAs()
{
    SavePageText(m_richEdit);
}
