/*
 * Keeps controls at fixed distances from their dialog's edges in two passes that share one vector
 * of records. A record pass turns each found control's geometry into edge distances, and a later
 * apply pass turns these back into rectangles for the current client size. The records start as
 * zeros, so a record pass has to come before the first apply pass. The border drag function stands
 * apart and uses none of this state.
 */
#include "platform/ui/anchor_layout.h"

#include <QWidget>

#include "platform/ui/dialog_builder.h"

namespace platform::ui {

AnchorRecord recordAnchor(Anchor kind, const QRect& control, const QSize& client)
{
    // QRect::right() is x + width - 1, so the exclusive edges are computed by hand; with them an
    // unchanged client size gives back exactly the recorded rectangle.
    const int right = control.x() + control.width();
    const int bottom = control.y() + control.height();
    AnchorRecord r;
    switch (kind) {
    case Anchor::StretchRight:
        r.left = control.x();
        r.top = control.y();
        r.height = control.height();
        r.rightDistance = client.width() - right;
        break;
    case Anchor::StretchRightDown:
        r.left = control.x();
        r.top = control.y();
        r.rightDistance = client.width() - right;
        r.bottomDistance = client.height() - bottom;
        break;
    case Anchor::FollowRight:
        r.width = control.width();
        r.top = control.y();
        r.height = control.height();
        r.rightDistance = client.width() - right;
        break;
    case Anchor::FollowRightBottom:
        r.width = control.width();
        r.height = control.height();
        r.rightDistance = client.width() - right;
        r.bottomDistance = client.height() - bottom;
        break;
    case Anchor::FollowBottom:
        r.left = control.x();
        r.width = control.width();
        r.height = control.height();
        r.bottomDistance = client.height() - bottom;
        break;
    }
    return r;
}

QRect placeAnchored(Anchor kind, const AnchorRecord& r, const QSize& client)
{
    const int w = client.width();
    const int h = client.height();
    switch (kind) {
    case Anchor::StretchRight:
        // A control at left 10, 80 wide, in a client 100 wide records a right distance of 10; at
        // 150 wide it becomes 150 - 10 - 10 = 130 wide.
        return {r.left, r.top, w - r.rightDistance - r.left, r.height};
    case Anchor::StretchRightDown:
        return {r.left, r.top, w - r.rightDistance - r.left, h - r.bottomDistance - r.top};
    case Anchor::FollowRight:
        return {w - r.rightDistance - r.width, r.top, r.width, r.height};
    case Anchor::FollowRightBottom:
        return {w - r.rightDistance - r.width, h - r.bottomDistance - r.height, r.width, r.height};
    case Anchor::FollowBottom:
        return {r.left, h - r.bottomDistance - r.height, r.width, r.height};
    }
    return {};
}

// The span does not own the table, which must outlive this object; records match its rows by
// index.
AnchorLayout::AnchorLayout(std::span<const AnchoredControl> table) : m_table(table), m_records(table.size())
{}

void AnchorLayout::arrange(QWidget* dialog, bool record)
{
    const QSize client = dialog->size();
    const bool updates = dialog->updatesEnabled();
    dialog->setUpdatesEnabled(false);
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        QWidget* control = controlWidget(dialog, m_table[i].id);
        // A row without a control is skipped and keeps its earlier record, so the indexes stay
        // aligned.
        if (!control)
            continue;
        if (record)
            m_records[i] = recordAnchor(m_table[i].anchor, control->geometry(), client);
        else
            control->setGeometry(placeAnchored(m_table[i].anchor, m_records[i], client));
    }
    dialog->setUpdatesEnabled(updates);
    dialog->update();
}

bool hasControls(const QWidget* dialog)
{
    return dialog->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

QRect constrainBorderDrag(const QRect& dragged, Qt::Edges edges, const QSize& minimum)
{
    int left = dragged.x();
    int top = dragged.y();
    int right = left + dragged.width();
    int bottom = top + dragged.height();
    // With the left edge dragged to x 250, width 50 and minimum 100, right stays at 300 and left
    // moves back to 200.
    if (right - left < minimum.width()) {
        if (edges & Qt::LeftEdge)
            left = right - minimum.width();
        else
            right = left + minimum.width();
    }
    if (bottom - top < minimum.height()) {
        if (edges & Qt::TopEdge)
            top = bottom - minimum.height();
        else
            bottom = top + minimum.height();
    }
    return {left, top, right - left, bottom - top};
}

} // namespace platform::ui
