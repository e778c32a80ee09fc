#include "ui/pages/ui_tab_html_body.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/fonts.h"
#include "regex/regexp_strategy.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/text_page_commands.h"

using platform::ui::controlById;

bool CUITabHtmlBody::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_HTML_BODY))
        // The body text is where the line-number gutter will live; its widget class is chosen here.
        .replaceControl(
            res::IDC_BODY_TEXT,
            [](QWidget* host, const platform::ui::ControlTemplate&) { return new QPlainTextEdit(host); })
        .build(this);
    DoDataExchange();

    const auto button = [this](int id) { return controlById<QPushButton>(this, id); };
    connect(button(res::IDC_BODY_CLEAR), &QPushButton::clicked, this, &CUITabHtmlBody::OnClear);
    connect(button(res::IDC_BODY_SEARCH), &QPushButton::clicked, this, &CUITabHtmlBody::OnSearch);
    connect(button(res::IDC_BODY_COPY), &QPushButton::clicked, this, &CUITabHtmlBody::OnCopy);
    connect(button(res::IDC_BODY_EXTRACT), &QPushButton::clicked, this, &CUITabHtmlBody::OnExtract);
    connect(button(res::IDC_BODY_SAVEAS), &QPushButton::clicked, this, &CUITabHtmlBody::OnSaveAs);
    connect(button(res::IDC_BODY_COMMON), &QPushButton::clicked, this, &CUITabHtmlBody::OnRegExpress);
    return OnInitDialog();
}

void CUITabHtmlBody::DoDataExchange()
{
    m_richEdit = controlById<QPlainTextEdit>(this, res::IDC_BODY_TEXT);
    m_patternEdit = controlById<QLineEdit>(this, res::IDC_BODY_PATTERN);
    m_engineCombo = controlById<QComboBox>(this, res::IDC_BODY_ENGINE);
    m_countEdit = controlById<QLineEdit>(this, res::IDC_BODY_COUNT);
}

bool CUITabHtmlBody::OnInitDialog()
{
    // The gutter's installer will take over the font along with the margins.
    m_richEdit->setFont(platform::ui::fontForFace(QStringLiteral("宋体"), 10));

    m_engineCombo->insertItem(0, QStringLiteral("Boost"), kEngineBoost);
    m_engineCombo->insertItem(1, QStringLiteral("MFC ATL"), kEngineATL);
    m_engineCombo->setCurrentIndex(0);
    ArrangeControls(true);
    ArrangeControls(false);
    return true;
}

void CUITabHtmlBody::keyPressEvent(QKeyEvent* event)
{
    // A page is part of the main dialog: Escape closes that, it must not hide the page.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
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
