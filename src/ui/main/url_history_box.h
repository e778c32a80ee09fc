#pragma once

#include <QComboBox>
#include <QStringList>

// The URL box: the text to fetch, with a list of the URLs fetched last under it, most recent first, none
// twice. Typing shows the entries that hold the typed text; the arrow keys and the list's button walk
// through them. Its context menu adds "清除历史" to the usual editing entries.
//
// Changing the list never changes the text being typed.
class UrlHistoryBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int kLongestHistory = 30;

    explicit UrlHistoryBox(QWidget* parent = nullptr);

    // `history` with `url` in front, where it was removed from, and the oldest beyond kLongestHistory cut
    // off.
    static QStringList withUrlFirst(QStringList history, const QString& url);

    QStringList history() const;
    // Replaces the list by the first kLongestHistory of `urls`.
    void setHistory(const QStringList& urls);
    // Puts `url` in front of the list: it was just fetched.
    void remember(const QString& url);
    void clearHistory();

    // Whether `object` is the list of entries shown while typing, or a part of it.
    bool ownsCompletionList(const QObject* object) const;
    // Puts the entry chosen in that list, if any, into the box and closes the list.
    void takeCompletion();

signals:
    // The list changed by remember, or the user cleared it.
    void historyChanged();

private:
    // The list becomes `urls`; the box keeps its text, caret and selection.
    void replaceEntries(const QStringList& urls);
};
