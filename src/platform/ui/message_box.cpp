#include "platform/ui/message_box.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/ui/command_event.h"
#include "res/app_strings.h"

namespace platform::ui {

void messageBox(const QString& text)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        owner = mainWindow();
    QMessageBox box(QMessageBox::Warning, QString::fromUtf16(res::kAppTitle), text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace platform::ui
