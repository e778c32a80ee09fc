/*
 * Builds a tab page around one text box. Create makes the controls from the dialog template with a
 * PageTextEdit in place of the text control, hands that box to TextPage through setUpText, and
 * arranges the controls last.
 */
#include "ui/pages/ui_tab_html_head.h"

#include <array>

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
        platform::ui::AnchoredControl{res::IDC_HEAD_TEXT, platform::ui::Anchor::StretchRightDown},
    };
    // The constructor passes this layout on by reference, so it is a function static that outlives
    // the call and is shared by any further instance.
    static platform::ui::AnchorLayout layout{kTable};
    return layout;
}

} // namespace

CUITabHtmlHead::CUITabHtmlHead() : TextPage(pageLayout()) {}

void CUITabHtmlHead::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_HTML_HEAD))
        .replaceControl(
            res::IDC_HEAD_TEXT,
            [](QWidget* host, const platform::ui::ControlTemplate&) { return new PageTextEdit(host); })
        .build(this);
    setUpText(controlById<PageTextEdit>(this, res::IDC_HEAD_TEXT),
              {res::IDC_PAGE_CLEAR, res::IDC_PAGE_COPY, res::IDC_PAGE_SAVEAS});
    OnInitDialog();
}

void CUITabHtmlHead::SetHeaderText(QString text)
{
    showText(std::move(text));
}

void CUITabHtmlHead::OnInitDialog()
{
    ArrangeControls(true);
    ArrangeControls(false);
}
