#include "ui/pages/ui_tab_html_head.h"

#include <array>

#include <QPlainTextEdit>

#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_builder.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"

using platform::ui::controlById;

namespace {

platform::ui::AnchorLayout& pageLayout()
{
    static constexpr std::array kTable{
        platform::ui::AnchoredControl{res::IDC_HEAD_TEXT, platform::ui::Anchor::StretchRightDown},
    };
    static platform::ui::AnchorLayout layout{kTable};
    return layout;
}

} // namespace

CUITabHtmlHead::CUITabHtmlHead() : TextPage(pageLayout()) {}

bool CUITabHtmlHead::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_HTML_HEAD)).build(this);
    setUpText(controlById<QPlainTextEdit>(this, res::IDC_HEAD_TEXT),
              {res::IDC_PAGE_CLEAR, res::IDC_PAGE_COPY, res::IDC_PAGE_SAVEAS});
    return OnInitDialog();
}

void CUITabHtmlHead::SetHeaderText(const QString& text)
{
    richEdit()->setPlainText(text);
}

bool CUITabHtmlHead::OnInitDialog()
{
    ArrangeControls(true);
    ArrangeControls(false);
    return true;
}
