#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextBlock>
#include <QTimer>

#include "ui/pages/segment_writer.h"

class PageTextEdit;
class QTextDocument;

// Puts a large text into a page a slice at a time, one slice per turn of the event loop, so that the
// window keeps painting and scrolling while megabytes go in; the first slice goes in at once. Slices are
// sized by the time they take. The text is written through a SegmentWriter, so a long line goes in as
// segments; the text shown is exactly the one given. The page takes no typing while the rest is on its way.
//
// The text comes from a string (a fetched body) or from a document that the page showed before (the same
// text shown again with another segment length), which the loader takes over and retires once read.
//
// The loader is a child of the edit and deletes itself when it is done; `finished` runs once, when the
// text is all in (inside start() when it fits the first slice) or the loading ended early. Anyone else
// changing the document ends the loading where it stands; so does memory that runs out, and the loader
// then tells the user so.
class PageTextLoader : public QObject
{
public:
    // A text up to this size goes in at once.
    static constexpr qsizetype kFirstSlice = 256 * 1024;
    static constexpr qsizetype kLargestSlice = 512 * 1024;

    PageTextLoader(PageTextEdit* edit, SegmentWriter writer, QString text, std::function<void()> finished);
    PageTextLoader(PageTextEdit* edit, SegmentWriter writer, QTextDocument* previous,
                   std::function<void()> finished);

    // Writes the first slice, and the next ones on later turns of the event loop.
    void start();
    // Leaves the text as far as it got.
    void cancel() { finish(); }
    // Writes the rest at once.
    void complete();

private:
    // Writes about `size` units; true when the text is all in. When memory runs out, the loading ends
    // where it stands and the user is told: false then, and the loader is finished.
    bool writeSliceOrStop(qsizetype size);
    bool writeSlice(qsizetype size);
    bool writeSliceText(qsizetype size);
    bool stillOurs() const;
    void step();
    void finish();

    PageTextEdit* m_edit;
    QPointer<QTextDocument> m_document; // the one being written
    SegmentWriter m_writer;
    std::function<void()> m_finished;
    QTimer m_timer;

    QString m_text;
    qsizetype m_position = 0;
    QTextDocument* m_previous = nullptr;
    QTextBlock m_nextBlock; // of m_previous
    QString m_scratch;      // the slice read from m_previous

    qsizetype m_slice = kFirstSlice;
    int m_ownCount = 0;          // the document's length as the last slice left it
    bool m_over = false;         // finished
    bool m_madeReadOnly = false; // while the rest is on its way
    bool m_wasReadOnly = false;
};
