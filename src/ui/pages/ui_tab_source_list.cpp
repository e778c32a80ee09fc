/*
 * Builds a tab page with a text box, a download button and a line of text about the hand-off to
 * aria2. A click runs OnDownload, which only emits downloadRequested, so the transfer itself is up
 * to whoever is connected. The line is shared: showItemsToHandOver and showHandoffReport each
 * write over what the other put there.
 */
#include "ui/pages/ui_tab_source_list.h"

#include <array>

#include <QLabel>
#include <QPushButton>

#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_builder.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/page_text_edit.h"

using platform::ui::controlById;

namespace {

platform::ui::AnchorLayout& pageLayout()
{
    static constexpr std::array kTable{
        platform::ui::AnchoredControl{res::IDC_SOURCE_HANDOFF, platform::ui::Anchor::StretchRight},
        platform::ui::AnchoredControl{res::IDC_SOURCE_TEXT, platform::ui::Anchor::StretchRightDown},
    };
    static platform::ui::AnchorLayout layout{kTable};
    return layout;
}

} // namespace

CUITabSourceList::CUITabSourceList() : TextPage(pageLayout()) {}

void CUITabSourceList::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_SOURCE_LIST))
        .replaceControl(
            res::IDC_SOURCE_TEXT,
            [](QWidget* host, const platform::ui::ControlTemplate&) { return new PageTextEdit(host); })
        .build(this);
    setUpText(controlById<PageTextEdit>(this, res::IDC_SOURCE_TEXT),
              {res::IDC_PAGE_CLEAR, res::IDC_PAGE_COPY, res::IDC_PAGE_SAVEAS});
    m_btnDownload = controlById<QPushButton>(this, res::IDC_SOURCE_DOWNLOAD);
    m_handoffLine = controlById<QLabel>(this, res::IDC_SOURCE_HANDOFF);
    m_handoffLine->setWordWrap(true);
    m_handoffLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(m_btnDownload, &QPushButton::clicked, this, &CUITabSourceList::OnDownload);
    // Must come after both lookups, since it writes to the button and the line; 0 is the count
    // before a search.
    showItemsToHandOver(0);
    OnInitDialog();
}

void CUITabSourceList::showItemsToHandOver(std::size_t count)
{
    // The number goes in after translation, so a translated text must keep %1.
    const QString text = tr("将交给 aria2 的项目：最近一次搜索的 %1 项").arg(count);
    m_btnDownload->setToolTip(text);
    m_handoffLine->setText(text);
    // Removes the tooltip of an earlier report, which would otherwise stay behind the new text.
    m_handoffLine->setToolTip(QString());
}

void CUITabSourceList::showHandoffReport(const QString& text)
{
    // Two lines hold most reports; the whole of a longer one is on the line's tooltip.
    m_handoffLine->setText(QString(text).replace(u'\n', u' '));
    // Keeps the line breaks that the line itself loses: "A\nB" reads "A B" there and stays two
    // lines here.
    m_handoffLine->setToolTip(text);
}

void CUITabSourceList::OnInitDialog()
{
    ArrangeControls(true);
    ArrangeControls(false);
}

void CUITabSourceList::OnDownload()
{
    emit downloadRequested();
}
