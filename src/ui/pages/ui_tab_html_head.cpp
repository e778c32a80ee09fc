#include "ui/pages/ui_tab_html_head.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/fonts.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/text_page_commands.h"

using platform::ui::controlById;

bool CUITabHtmlHead::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_HTML_HEAD)).build(this);
    DoDataExchange();
    connect(controlById<QPushButton>(this, res::IDC_PAGE_CLEAR), &QPushButton::clicked, this,
            &CUITabHtmlHead::OnClear);
    connect(controlById<QPushButton>(this, res::IDC_PAGE_COPY), &QPushButton::clicked, this,
            &CUITabHtmlHead::OnCopy);
    connect(controlById<QPushButton>(this, res::IDC_PAGE_SAVEAS), &QPushButton::clicked, this,
            &CUITabHtmlHead::OnSaveAs);
    return OnInitDialog();
}

void CUITabHtmlHead::DoDataExchange()
{
    m_richEdit = controlById<QPlainTextEdit>(this, res::IDC_HEAD_TEXT);
}

bool CUITabHtmlHead::OnInitDialog()
{
    m_richEdit->setFont(platform::ui::fontForFace(QStringLiteral("宋体"), 10));
    ArrangeControls(true);
    ArrangeControls(false);
    return true;
}

void CUITabHtmlHead::keyPressEvent(QKeyEvent* event)
{
    if (!PassEscapeToMainDialog(event))
        QDialog::keyPressEvent(event);
}

void CUITabHtmlHead::OnClear()
{
    ClearPageText(m_richEdit);
}

void CUITabHtmlHead::OnCopy()
{
    CopyPageText(m_richEdit);
}

void CUITabHtmlHead::OnSaveAs()
{
    SavePageText(m_richEdit);
}
