#pragma once

// Helpers for widget tests that meet modal windows. Code under test that shows a message box or the save
// dialog blocks in exec(); these helpers arm a timer before the call, wait for the modal window to
// become active, read it and answer it, so the call returns. Any UI test may use them:
//
//     auto box = uitest::expectMessageBox();            // answered with OK
//     page.OnSaveAs();                                   // shows the box and returns
//     QCOMPARE(box->text, u"创建文件失败！"_s);
//
// A modal window that does not appear within the time limit is reported by `shown` staying false; a
// handler that finds no window cannot block the test, and it stops waiting once the test drops the
// result it returned.
#include <functional>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace uitest {

// Calls `handle` with the first widget that `find` returns, polled every 10 ms from whatever event loop
// runs (a modal window's or a popup menu's own). Gives up after `timeoutMs`, or as soon as `owner` (when
// given) is gone, so that a handler left over from an earlier test never answers a later window.
template <class T>
void onNextWidget(std::function<T*()> find, std::function<void(T*)> handle, std::weak_ptr<void> owner = {},
                  int timeoutMs = 15000)
{
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    const bool owned = !owner.expired(); // an owner was given (an empty one counts as none)
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, find, handle, timeoutMs, owner, owned] {
        *waited += 10;
        if ((owned && owner.expired()) || *waited >= timeoutMs) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (T* widget = find()) {
            timer->stop();
            timer->deleteLater();
            handle(widget);
        }
    });
    timer->start(10);
}

// Calls `handle` with the first active modal widget of type T (see onNextWidget).
template <class T>
void onNextModal(std::function<void(T*)> handle, std::weak_ptr<void> owner = {}, int timeoutMs = 15000)
{
    const auto find = []() -> T* {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()))
            return modal;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<T*>(w);
                candidate && candidate->isVisible() && candidate->isModal())
                return candidate;
        }
        return nullptr;
    };
    onNextWidget<T>(find, std::move(handle), std::move(owner), timeoutMs);
}

// Calls `handle` with the next popup menu once it is open (see onNextWidget).
inline void onNextPopupMenu(std::function<void(QMenu*)> handle, std::weak_ptr<void> owner = {},
                            int timeoutMs = 15000)
{
    onNextWidget<QMenu>([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                        std::move(handle), std::move(owner), timeoutMs);
}

struct MessageBoxSeen
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;   // in the box's order
    QString defaultButton; // its caption, or empty
};

// Records the next message box and presses the button captioned `answer`, or OK when no answer is given;
// a box without that button is rejected.
inline std::shared_ptr<MessageBoxSeen> expectMessageBox(const QString& answer = {})
{
    auto seen = std::make_shared<MessageBoxSeen>();
    std::weak_ptr<MessageBoxSeen> weak = seen;
    onNextModal<QMessageBox>(
        [weak, answer](QMessageBox* box) {
            const auto seen = weak.lock();
            if (!seen)
                return;
            seen->shown = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            QAbstractButton* pressed = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                seen->buttons << b->text();
                if (b->text() == answer)
                    pressed = b;
            }
            seen->defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (answer.isEmpty())
                box->accept();
            else if (pressed)
                pressed->click();
            else
                box->reject();
        },
        seen);
    return seen;
}

struct SaveDialogSeen
{
    bool shown = false;
    QString title;
    QStringList nameFilters;
    QString chosenFilter; // the file type selected when the dialog opened
    QString proposedName;
    QString defaultSuffix;
    QString directory; // where the dialog was when it was answered
    bool confirmsOverwrite = true;
    bool native = true;
};

// Records the next save dialog and answers it: with `path` chosen, or cancelled when `path` is empty.
// With `browseTo`, the dialog is first taken to that directory, as a user finding a folder does; with
// `fileType`, the entry of that place in the file-type list is chosen first.
inline std::shared_ptr<SaveDialogSeen> answerSaveDialog(const QString& path, const QString& browseTo = {},
                                                        int fileType = -1)
{
    auto seen = std::make_shared<SaveDialogSeen>();
    std::weak_ptr<SaveDialogSeen> weak = seen;
    onNextModal<QFileDialog>(
        [weak, path, browseTo, fileType](QFileDialog* dialog) {
            const auto seen = weak.lock();
            if (!seen)
                return;
            seen->shown = true;
            seen->title = dialog->windowTitle();
            if (!browseTo.isEmpty())
                dialog->setDirectory(browseTo);
            seen->nameFilters = dialog->nameFilters();
            seen->chosenFilter = dialog->selectedNameFilter();
            const QStringList selected = dialog->selectedFiles();
            seen->proposedName = selected.isEmpty() ? QString() : QFileInfo(selected.front()).fileName();
            if (fileType >= 0)
                dialog->selectNameFilter(seen->nameFilters.value(fileType));
            seen->defaultSuffix = dialog->defaultSuffix();
            seen->directory = dialog->directory().absolutePath();
            seen->confirmsOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            seen->native = !dialog->testOption(QFileDialog::DontUseNativeDialog);
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // The name field takes a full path, also one in a directory that does not exist.
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                else
                    dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept, which checks the name
            }
        },
        seen);
    return seen;
}

// Answers every message box that opens while it lives and records their texts, so that a call that shows
// two boxes where one is due is caught. Unlike a handler armed for one box, it stops with the scope, so a
// box that never came cannot leak into later tests.
class MessageBoxWatch
{
public:
    MessageBoxWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (box && box->isVisible()) {
                    texts << box->text();
                    box->accept();
                }
            }
        });
        m_timer.start(5);
    }
    QStringList texts; // in the order the boxes came

private:
    QTimer m_timer;
};

} // namespace uitest
