/*
 * Shows warnings at once or from the event loop. The deferred form calls the immediate one, so the
 * title and the parent window are picked when the box opens.
 */
#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace platform::ui {
namespace {

QString& titleSlot()
{
    static QString title;
    return title;
}

} // namespace

void setMessageBoxTitle(const QString& title)
{
    titleSlot() = title;
}

void messageBox(const QString& text, QWidget* owner)
{
    QWidget* over = QApplication::activeModalWidget();
    if (!over)
        over = QApplication::activeWindow();
    if (!over && owner)
        over = owner->window();
    QMessageBox box(QMessageBox::Warning, titleSlot(), text, QMessageBox::Ok, over);
    // Keeps Qt from rendering markup in the text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void messageBoxLater(const QString& text, QWidget* owner)
{
    // As the timer's context, a destroyed `owner` cancels the call.
    QTimer::singleShot(0, owner, [text, owner] { messageBox(text, owner); });
}

} // namespace platform::ui
