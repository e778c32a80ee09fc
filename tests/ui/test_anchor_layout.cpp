// The anchor arithmetic and the border-drag minimum, as tables: where each kind of control goes when its
// dialog changes size, and which edge gives way when a drag would make the window too small.
#include <QTest>

#include "platform/ui/anchor_layout.h"

using namespace platform::ui;

// Lets QTest carry an Anchor through a data column and back out in QFETCH.
Q_DECLARE_METATYPE(platform::ui::Anchor)

class TestAnchorLayout : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs the slot ending in _data first, then the slot of the same name once for each row
    // it made.
    void placeFollowsTheEdges_data();
    void placeFollowsTheEdges();
    void recordKeepsOnlyWhatTheKindNames();
    void borderDragKeepsTheOppositeEdge_data();
    void borderDragKeepsTheOppositeEdge();
};

void TestAnchorLayout::placeFollowsTheEdges_data()
{
    QTest::addColumn<Anchor>("anchor");
    QTest::addColumn<QRect>("control");  // as built, in a 400 x 300 client area
    QTest::addColumn<QSize>("client");   // the new client size
    QTest::addColumn<QRect>("expected"); // where the control goes

    const QRect c(20, 30, 100, 40); // right distance 280, bottom distance 230
    const QSize built(400, 300);
    // Every row starts from the same control c, so a row names only what varies.
    struct Row
    {
        const char* name;
        Anchor anchor;
        QSize client;
        QRect expected;
    };
    // A stretched side is what remains between the fixed near edge and the recorded far distance:
    // at 500 x 380 the width is 500 - 20 - 280 = 200 and the height 380 - 30 - 230 = 120. A
    // following control keeps its size and moves: x is 500 - 280 - 100 = 120, y is 380 - 230 - 40
    // = 110. Positions are not held at zero either: at 300 wide, x is 300 - 280 - 100 = -80.
    const Row rows[] = {
        {"stretch right, same size", Anchor::StretchRight, built, c},
        {"stretch right, wider and taller", Anchor::StretchRight, {500, 380}, {20, 30, 200, 40}},
        {"stretch right down, same size", Anchor::StretchRightDown, built, c},
        {"stretch right down, wider and taller", Anchor::StretchRightDown, {500, 380}, {20, 30, 200, 120}},
        {"stretch right down, narrower", Anchor::StretchRightDown, {350, 290}, {20, 30, 50, 30}},
        {"follow right, same size", Anchor::FollowRight, built, c},
        {"follow right, wider and taller", Anchor::FollowRight, {500, 380}, {120, 30, 100, 40}},
        {"follow right bottom, same size", Anchor::FollowRightBottom, built, c},
        {"follow right bottom, wider and taller", Anchor::FollowRightBottom, {500, 380}, {120, 110, 100, 40}},
        {"follow right bottom, smaller", Anchor::FollowRightBottom, {300, 250}, {-80, -20, 100, 40}},
        {"follow bottom, wider and taller", Anchor::FollowBottom, {500, 380}, {20, 110, 100, 40}},
        // Smaller than the recorded distances: the size goes below zero and is passed on as it is.
        {"stretch right down, tiny client", Anchor::StretchRightDown, {23, 21}, {20, 30, -277, -239}},
    };
    // The values must come in the order and with the types of the addColumn calls above.
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.anchor << c << row.client << row.expected;
}

void TestAnchorLayout::placeFollowsTheEdges()
{
    QFETCH(Anchor, anchor);
    QFETCH(QRect, control);
    QFETCH(QSize, client);
    QFETCH(QRect, expected);
    // The size here must stay equal to `built` in the data function, or the expected rectangles no
    // longer fit.
    const AnchorRecord record = recordAnchor(anchor, control, QSize(400, 300));
    const QRect placed = placeAnchored(anchor, record, client);
    // Compared one number at a time, so a failure names the one that is off.
    QCOMPARE(placed.x(), expected.x());
    QCOMPARE(placed.y(), expected.y());
    QCOMPARE(placed.width(), expected.width());
    QCOMPARE(placed.height(), expected.height());
}

// The record's values read left, top, width, height, right distance, bottom distance. A value that
// placing the control does not need stays 0: StretchRight works out its width from left 20 and
// right distance 280, so its width is 0, while FollowRight keeps width 100 and leaves left at 0.
void TestAnchorLayout::recordKeepsOnlyWhatTheKindNames()
{
    const QRect c(20, 30, 100, 40);
    const QSize client(400, 300);
    QCOMPARE(recordAnchor(Anchor::StretchRight, c, client), (AnchorRecord{20, 30, 0, 40, 280, 0}));
    QCOMPARE(recordAnchor(Anchor::StretchRightDown, c, client), (AnchorRecord{20, 30, 0, 0, 280, 230}));
    QCOMPARE(recordAnchor(Anchor::FollowRight, c, client), (AnchorRecord{0, 30, 100, 40, 280, 0}));
    QCOMPARE(recordAnchor(Anchor::FollowRightBottom, c, client), (AnchorRecord{0, 0, 100, 40, 280, 230}));
    QCOMPARE(recordAnchor(Anchor::FollowBottom, c, client), (AnchorRecord{20, 0, 100, 40, 0, 230}));
}

// The dragged edge gives way and the opposite one stands still. For the left border the right side
// is at 140 + 600 = 740, so a width of 640 puts x back at 740 - 640 = 100. For the right border x
// stays 100 and only the width grows.
void TestAnchorLayout::borderDragKeepsTheOppositeEdge_data()
{
    QTest::addColumn<QRect>("dragged");
    QTest::addColumn<int>("edges");
    QTest::addColumn<QRect>("expected");

    // Held as int so that a single edge and a combination such as left | top both have the
    // column's type.
    const int left = Qt::LeftEdge, right = Qt::RightEdge, top = Qt::TopEdge, bottom = Qt::BottomEdge;
    // Window rectangles as x, y, width, height; the minimum is 640 x 440.
    QTest::newRow("left border to 600 wide") << QRect(140, 50, 600, 500) << left << QRect(100, 50, 640, 500);
    QTest::newRow("right border to 600 wide")
        << QRect(100, 50, 600, 500) << right << QRect(100, 50, 640, 500);
    QTest::newRow("top border to 400 high") << QRect(100, 90, 700, 400) << top << QRect(100, 50, 700, 440);
    QTest::newRow("bottom border to 400 high")
        << QRect(100, 50, 700, 400) << bottom << QRect(100, 50, 700, 440);
    // Both axes are corrected independently: the fixed corner is at (400, 300), giving x = 400 -
    // 640 = -240 and y = 300 - 440 = -140. Negative positions are expected results, not clamped to
    // the screen.
    QTest::newRow("top-left corner, both too small")
        << QRect(300, 200, 100, 100) << (left | top) << QRect(-240, -140, 640, 440);
    QTest::newRow("bottom-left corner, both too small")
        << QRect(300, 200, 100, 100) << (left | bottom) << QRect(-240, 200, 640, 440);
    QTest::newRow("top-right corner, both too small")
        << QRect(300, 200, 100, 100) << (right | top) << QRect(300, -140, 640, 440);
    QTest::newRow("large enough stays") << QRect(10, 20, 800, 600) << left << QRect(10, 20, 800, 600);
    // The minimum itself is allowed; only a smaller size is corrected.
    QTest::newRow("exactly the minimum stays")
        << QRect(10, 20, 640, 440) << (left | top) << QRect(10, 20, 640, 440);
}

void TestAnchorLayout::borderDragKeepsTheOppositeEdge()
{
    QFETCH(QRect, dragged);
    QFETCH(int, edges);
    QFETCH(QRect, expected);
    // The minimum given here is the one the rows were worked out for, so the two change together.
    QCOMPARE(constrainBorderDrag(dragged, Qt::Edges(edges), QSize(640, 440)), expected);
}

// Rectangles and sizes need no window, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestAnchorLayout)
#include "test_anchor_layout.moc"
