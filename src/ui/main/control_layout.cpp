// The anchored layout of the main dialog, its three pages and the common patterns dialog: each records
// where its controls sit after start-up and places them again on every resize. The main dialog also
// keeps its minimum size while the user drags its border.
#include <array>

#include <QResizeEvent>

#include "platform/ui/anchor_layout.h"
#include "res/resource_ids.h"
#include "ui/main/tolvane_dlg.h"
#include "ui/pages/ui_reg_express.h"

using platform::ui::Anchor;
using platform::ui::AnchoredControl;
using platform::ui::AnchorLayout;

namespace {

// Each table lists its dialog's anchored controls in the order they are recorded and placed.
constexpr std::array kMainDialogTable{
    AnchoredControl{res::IDC_URL_GROUP, Anchor::StretchRight},
    AnchoredControl{res::IDC_URL, Anchor::StretchRight},
    AnchoredControl{res::IDC_PROGRESS, Anchor::StretchRight},
    AnchoredControl{res::IDC_GET, Anchor::FollowRight},
    AnchoredControl{res::IDC_STOP, Anchor::FollowRight},
    AnchoredControl{res::IDC_TAB, Anchor::StretchRightDown},
};
constexpr std::array kHeaderPageTable{
    AnchoredControl{res::IDC_HEAD_TEXT, Anchor::StretchRightDown},
};
constexpr std::array kBodyPageTable{
    AnchoredControl{res::IDC_BODY_PATTERN, Anchor::StretchRight},
    AnchoredControl{res::IDC_BODY_COMMON, Anchor::FollowRight},
    AnchoredControl{res::IDC_BODY_SEARCH, Anchor::FollowRight},
    AnchoredControl{res::IDC_BODY_EXTRACT, Anchor::FollowRight},
    AnchoredControl{res::IDC_BODY_TEXT, Anchor::StretchRightDown},
};
constexpr std::array kSourceListPageTable{
    AnchoredControl{res::IDC_SOURCE_TEXT, Anchor::StretchRightDown},
};
constexpr std::array kRegExpressTable{
    AnchoredControl{res::IDC_REGEX_LIST, Anchor::StretchRightDown},
    AnchoredControl{res::IDOK, Anchor::FollowRightBottom},
    AnchoredControl{res::IDCANCEL, Anchor::FollowRightBottom},
};

// One record per dialog, shared by all its windows: a newer window's record pass replaces the older.
AnchorLayout g_mainDialogLayout{kMainDialogTable};
AnchorLayout g_headerPageLayout{kHeaderPageTable};
AnchorLayout g_bodyPageLayout{kBodyPageTable};
AnchorLayout g_sourceListPageLayout{kSourceListPageTable};
AnchorLayout g_regExpressLayout{kRegExpressTable};

// A resize that comes while the dialog is still being built, before it has any control, places nothing.
bool hasControls(const QWidget* dialog)
{
    return dialog->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

// The main window may not be made smaller than this while its border is dragged, frame included.
constexpr QSize kMainMinimumWindow(640, 440);

} // namespace

void CTolvaneDlg::ArrangeControls(bool record)
{
    g_mainDialogLayout.arrange(this, record);
}

void CTolvaneDlg::applyMinimumSize()
{
    // The window manager owns the border drag; given the minimum it keeps the edge opposite the dragged
    // one where it is (see platform::ui::constrainBorderDrag). Qt's minimum is the client's, so the
    // frame the window manager adds is taken off. The floating box has no minimum at all.
    if (windowFlags().testFlag(Qt::FramelessWindowHint)) {
        setMinimumSize(0, 0);
        return;
    }
    const QSize frame = frameGeometry().size() - geometry().size();
    setMinimumSize((kMainMinimumWindow - frame).expandedTo(QSize(0, 0)));
}

void CTolvaneDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (hasControls(this))
        ArrangeControls(false);
    PlacePages();
}

void CUITabHtmlHead::ArrangeControls(bool record)
{
    g_headerPageLayout.arrange(this, record);
}

void CUITabHtmlHead::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (hasControls(this))
        ArrangeControls(false);
}

void CUITabHtmlBody::ArrangeControls(bool record)
{
    g_bodyPageLayout.arrange(this, record);
}

void CUITabHtmlBody::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (hasControls(this))
        ArrangeControls(false);
}

void CUITabSourceList::ArrangeControls(bool record)
{
    g_sourceListPageLayout.arrange(this, record);
}

void CUITabSourceList::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (hasControls(this))
        ArrangeControls(false);
}

void CUIRegExpress::ArrangeControls(bool record)
{
    g_regExpressLayout.arrange(this, record);
}
