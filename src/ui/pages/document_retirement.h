#pragma once

#include <QObject>
#include <QTimer>

class QTextDocument;

// Takes apart a document that no page shows any more, a slice per turn of the event loop. Deleting a
// document of a hundred megabytes at once holds the window for a fifth of a second, mostly in freeing its
// hundreds of thousands of blocks; taken apart from the end some thousand blocks at a time, no turn takes
// more than about ten milliseconds. A small document is deleted at once.
class DocumentRetirement : public QObject
{
public:
    // Takes `document` over; it must be shown by no edit. Dies with `parent`, which deletes what is left.
    static void retire(QTextDocument* document, QObject* parent);

private:
    DocumentRetirement(QTextDocument* document, QObject* parent);
    void step();

    QTextDocument* m_document;
    QTimer m_timer;
    int m_blocksPerStep = 2000;
};
