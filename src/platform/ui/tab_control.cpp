/*
 * Sets a bare QTabBar on a widget that paints the tab frame itself. The bar's currentChanged
 * becomes selectionChanged unless m_quiet is set, as it is while the control's own methods change
 * the bar. Insertion and resizing place the bar anew, and painting takes the frame's position from
 * it.
 */
#include "platform/ui/tab_control.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

namespace platform::ui {

TabControl::TabControl(QWidget* parent) : QWidget(parent), m_bar(new QTabBar(this))
{
    m_bar->setDrawBase(false);
    m_bar->setExpanding(false);
    m_bar->setFocusPolicy(Qt::TabFocus);
    // The tabs are what takes the keyboard: focus given to the control goes to them.
    setFocusProxy(m_bar);
    connect(m_bar, &QTabBar::currentChanged, this, [this] {
        if (!m_quiet)
            emit selectionChanged();
    });
}

void TabControl::insertItem(int index, const QString& text)
{
    // The first tab inserted becomes current, which the bar signals though the user chose nothing.
    m_quiet = true;
    m_bar->insertTab(index, text);
    m_quiet = false;
    layoutBar();
}

int TabControl::itemCount() const
{
    return m_bar->count();
}

QString TabControl::itemText(int index) const
{
    return m_bar->tabText(index);
}

int TabControl::currentIndex() const
{
    return m_bar->currentIndex();
}

void TabControl::setCurrentIndex(int index)
{
    m_quiet = true;
    m_bar->setCurrentIndex(index);
    m_quiet = false;
}

void TabControl::layoutBar()
{
    const QSize hint = m_bar->sizeHint();
    // Leaves two pixels at each side: a width of 200 gives the bar at most 196, and one below 4
    // gives 0, not a negative width.
    m_bar->setGeometry(2, 0, qMin(hint.width(), qMax(0, width() - 4)), hint.height());
}

void TabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBar();
}

void TabControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = m_bar->size();
    option.tabBarRect = m_bar->geometry();
    // Starts the frame on the bar's last row, so a bar 30 high puts its top at 29 and the tabs
    // join it without a gap.
    option.rect = rect().adjusted(0, m_bar->height() - 1, 0, 0);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

} // namespace platform::ui
