#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QTimer>

class QPlainTextEdit;

// Puts a large text into a plain text edit a slice at a time, one slice per turn of the event loop, so
// that the window keeps painting while megabytes are laid out. Slices end after a line break where the
// text has one, because a line is laid out whole whenever it changes: a line cut in two would be laid
// out twice. The shown text is exactly the given one. A user edit of the page while it is still loading
// ends the loading where it stands.
//
// The loader is a child of the edit and deletes itself when it is done; `finished` runs once, when the
// text is in or the loading ended early.
class PageTextLoader : public QObject
{
public:
    // A text up to this size goes in at once; measured at about 10 ms.
    static constexpr qsizetype kFirstSlice = 256 * 1024;
    static constexpr qsizetype kLargestSlice = 1024 * 1024;

    PageTextLoader(QPlainTextEdit* edit, QString text, std::function<void()> finished);

    // Leaves the text as far as it got.
    void cancel() { finish(); }

private:
    qsizetype sliceEnd(qsizetype from, qsizetype size) const;
    void step();
    void finish();

    QPlainTextEdit* m_edit;
    QString m_text;
    std::function<void()> m_finished;
    QTimer m_timer;
    qsizetype m_position = 0;
    qsizetype m_slice = kFirstSlice;
    int m_ownCount = 0; // the document's length as the last slice left it
    bool m_undoWas = true;
};
