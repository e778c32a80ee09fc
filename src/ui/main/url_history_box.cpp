#include "ui/main/url_history_box.h"

#include <memory>

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>

namespace {

// The box's text field, whose context menu offers to clear the list.
class UrlLineEdit : public QLineEdit
{
public:
    explicit UrlLineEdit(UrlHistoryBox* box) : QLineEdit(box), m_box(box) {}

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        const std::unique_ptr<QMenu> menu(createStandardContextMenu());
        menu->addSeparator();
        QAction* clear = menu->addAction(UrlHistoryBox::tr("清除历史"));
        clear->setEnabled(m_box->count() > 0);
        if (menu->exec(event->globalPos()) == clear)
            m_box->clearHistory();
    }

private:
    UrlHistoryBox* m_box;
};

} // namespace

UrlHistoryBox::UrlHistoryBox(QWidget* parent) : QComboBox(parent)
{
    setLineEdit(new UrlLineEdit(this));
    // Only a fetch adds to the list, never Enter by itself.
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(kLongestHistory);
    // The entries that hold what was typed anywhere, "example" finding "http://www.example.com/".
    auto* completer = new QCompleter(model(), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    setCompleter(completer);
}

QStringList UrlHistoryBox::withUrlFirst(QStringList history, const QString& url)
{
    history.removeAll(url);
    history.prepend(url);
    return history.mid(0, kLongestHistory);
}

QStringList UrlHistoryBox::history() const
{
    QStringList urls;
    for (int i = 0; i < count(); ++i)
        urls << itemText(i);
    return urls;
}

void UrlHistoryBox::setHistory(const QStringList& urls)
{
    replaceEntries(urls.mid(0, kLongestHistory));
}

void UrlHistoryBox::remember(const QString& url)
{
    replaceEntries(withUrlFirst(history(), url));
    emit historyChanged();
}

void UrlHistoryBox::clearHistory()
{
    replaceEntries({});
    emit historyChanged();
}

void UrlHistoryBox::replaceEntries(const QStringList& urls)
{
    // A combo box puts an entry's text into its field when its current entry changes, as it does when
    // entries come and go.
    QLineEdit* field = lineEdit();
    const QString text = field->text();
    const int caret = field->cursorPosition();
    const int selectionStart = field->selectionStart();
    const int selectionLength = field->selectedText().size();
    const bool blocked = blockSignals(true);
    clear();
    addItems(urls);
    setCurrentIndex(-1);
    blockSignals(blocked);
    field->setText(text);
    if (selectionStart >= 0 && selectionLength > 0) {
        // The caret stays at the end of the selection it was at.
        if (caret == selectionStart)
            field->setSelection(selectionStart + selectionLength, -selectionLength);
        else
            field->setSelection(selectionStart, selectionLength);
    } else {
        field->setCursorPosition(caret);
    }
}

bool UrlHistoryBox::ownsCompletionList(const QObject* object) const
{
    const QAbstractItemView* list = completer() ? completer()->popup() : nullptr;
    if (!list || !object)
        return false;
    const auto* widget = qobject_cast<const QWidget*>(object);
    return object == list || (widget && list->isAncestorOf(widget));
}

void UrlHistoryBox::takeCompletion()
{
    QAbstractItemView* list = completer()->popup();
    const QModelIndex chosen = list->currentIndex();
    list->hide();
    if (chosen.isValid())
        lineEdit()->setText(chosen.data().toString());
}
