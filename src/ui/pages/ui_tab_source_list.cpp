#include "ui/pages/ui_tab_source_list.h"

#include <array>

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
    connect(controlById<QPushButton>(this, res::IDC_SOURCE_DOWNLOAD), &QPushButton::clicked, this,
            &CUITabSourceList::OnDownload);
    OnInitDialog();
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
