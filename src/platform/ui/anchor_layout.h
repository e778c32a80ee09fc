#pragma once

#include <span>
#include <vector>

#include <QRect>
#include <QSize>

class QWidget;

// Controls attached to the edges of their dialog's client area. All values are pixels in the dialog's
// client coordinates; W and H are the client width and height.
namespace platform::ui {

enum class Anchor
{
    StretchRight,      // keeps left, top, height and its distance to the right edge
    StretchRightDown,  // keeps left, top and its distances to the right and bottom edges
    FollowRight,       // keeps width, top, height and its distance to the right edge
    FollowRightBottom, // keeps width, height and its distances to the right and bottom edges
    FollowBottom,      // keeps left, width, height and its distance to the bottom edge
};

// What a record pass keeps of one control. A kind records only the values it names; the others stay 0.
struct AnchorRecord
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int rightDistance = 0;  // W - control right (exclusive right edge)
    int bottomDistance = 0; // H - control bottom (exclusive bottom edge)

    friend bool operator==(const AnchorRecord&, const AnchorRecord&) = default;
};

AnchorRecord recordAnchor(Anchor kind, const QRect& control, const QSize& client);

// Where the control goes for `client`. A client smaller than the recorded distances gives a width or
// height below zero, which is returned unchanged: the widget clamps it, and the next pass at a larger
// size puts the control back.
QRect placeAnchored(Anchor kind, const AnchorRecord& record, const QSize& client);

struct AnchoredControl
{
    int id; // the control's number in its dialog's table
    Anchor anchor;
};

// One dialog's layout: its table of anchored controls and the values of the latest record pass. Each
// dialog class keeps one instance for all its windows, so a newer window's record replaces an older
// one's. Controls not in the table are never moved.
class AnchorLayout
{
public:
    explicit AnchorLayout(std::span<const AnchoredControl> table);

    // Record (true): measures the table's controls in `dialog`. Apply (false): places them for the
    // dialog's current client size. Both end with one repaint of the whole dialog; the controls are
    // moved with painting held back, so a pass never paints control by control.
    void arrange(QWidget* dialog, bool record);

    std::span<const AnchoredControl> table() const { return m_table; }
    const std::vector<AnchorRecord>& records() const { return m_records; }

private:
    std::span<const AnchoredControl> m_table;
    std::vector<AnchorRecord> m_records;
};

// Whether `dialog` has any control yet. A resize can come while a dialog is still being built, before its
// controls exist; such a resize places nothing.
bool hasControls(const QWidget* dialog);

// The window rectangle `dragged` (frame included, exclusive right and bottom) after a border drag with
// `edges` moving, held at `minimum`: a too narrow rectangle keeps its right edge when the left edge is
// dragged and its left edge otherwise; a too low one keeps its bottom when the top is dragged and its
// top otherwise.
QRect constrainBorderDrag(const QRect& dragged, Qt::Edges edges, const QSize& minimum);

} // namespace platform::ui
