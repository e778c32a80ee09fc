// The three pages inside the tab control: their tabs, creation, placement and the tab switch.
#include <QTabBar>

#include "platform/ui/tab_control.h"
#include "ui/main/tolvane_dlg.h"

namespace {

// The pages fill the tab control less this inset (pixels), which keeps the tabs and the frame free.
constexpr int kInsetLeft = 10;
constexpr int kInsetTop = 30;
constexpr int kInsetRight = 10;
constexpr int kInsetBottom = 10;

} // namespace

void CTolvaneDlg::SetupTabsAndPages()
{
    m_tabCtrl->insertItem(0, QStringLiteral("HTML 头"));
    m_tabCtrl->insertItem(1, QStringLiteral("HTML 内容"));
    m_tabCtrl->insertItem(2, QStringLiteral("提取内容"));

    m_tabHtmlHead.Create(m_tabCtrl);
    m_tabHtmlBody.Create(m_tabCtrl);
    m_tabSourceList.Create(m_tabCtrl);
    PlacePages();

    m_tabHtmlHead.show();
    m_tabHtmlBody.hide();
    m_tabSourceList.hide();
    m_tabCtrl->setCurrentIndex(0);
}

void CTolvaneDlg::PlacePages()
{
    // Before the controls exist (a resize during construction) there is nothing to place.
    if (!m_tabCtrl)
        return;
    // The tabs must stay visible whatever the font makes of their height.
    const int top = qMax(kInsetTop, m_tabCtrl->tabBar()->height() + 4);
    const QRect area = m_tabCtrl->rect().adjusted(kInsetLeft, top, -kInsetRight, -kInsetBottom);
    m_tabHtmlHead.setGeometry(area);
    m_tabHtmlBody.setGeometry(area);
    m_tabSourceList.setGeometry(area);
}

void CTolvaneDlg::OnSelchangeTab()
{
    switch (m_tabCtrl->currentIndex()) {
    case 0:
        m_tabHtmlHead.show();
        m_tabHtmlBody.hide();
        m_tabSourceList.hide();
        break;
    case 1:
        m_tabHtmlHead.hide();
        m_tabHtmlBody.show();
        m_tabSourceList.hide();
        break;
    case 2:
        m_tabHtmlHead.hide();
        m_tabHtmlBody.hide();
        m_tabSourceList.show();
        break;
    default:
        break;
    }
}
