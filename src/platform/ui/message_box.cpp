#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ui/command_event.h"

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

void messageBox(const QString& text)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        owner = mainWindow();
    QMessageBox box(QMessageBox::Warning, titleSlot(), text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace platform::ui
