#include "ui/pages/ui_tab_source_list.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/fonts.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/text_page_commands.h"

using platform::ui::controlById;

bool CUITabSourceList::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_SOURCE_LIST)).build(this);
    DoDataExchange();
    connect(controlById<QPushButton>(this, res::IDC_PAGE_CLEAR), &QPushButton::clicked, this,
            &CUITabSourceList::OnClear);
    connect(controlById<QPushButton>(this, res::IDC_SOURCE_DOWNLOAD), &QPushButton::clicked, this,
            &CUITabSourceList::OnDownload);
    connect(controlById<QPushButton>(this, res::IDC_PAGE_SAVEAS), &QPushButton::clicked, this,
            &CUITabSourceList::OnSaveAs);
    connect(controlById<QPushButton>(this, res::IDC_PAGE_COPY), &QPushButton::clicked, this,
            &CUITabSourceList::OnCopy);
    return OnInitDialog();
}

void CUITabSourceList::DoDataExchange()
{
    m_richEdit = controlById<QPlainTextEdit>(this, res::IDC_SOURCE_TEXT);
}

bool CUITabSourceList::OnInitDialog()
{
    m_richEdit->setFont(platform::ui::fontForFace(QStringLiteral("宋体"), 10));
    ArrangeControls(true);
    ArrangeControls(false);
    return true;
}

void CUITabSourceList::keyPressEvent(QKeyEvent* event)
{
    if (!PassEscapeToMainDialog(event))
        QDialog::keyPressEvent(event);
}

void CUITabSourceList::OnClear()
{
    ClearPageText(m_richEdit);
}

void CUITabSourceList::OnCopy()
{
    CopyPageText(m_richEdit);
}

void CUITabSourceList::OnSaveAs()
{
    SavePageText(m_richEdit);
}
