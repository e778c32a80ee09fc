#pragma once

#include <QEvent>

class QWidget;

namespace platform::ui {

// An internal command (32771, 32772, 32773) delivered synchronously to the main window, which handles it
// in its event() override. A receiver that acts on the command accepts the event.
class CommandEvent : public QEvent
{
public:
    explicit CommandEvent(int command) : QEvent(eventType()), m_command(command) {}
    int command() const { return m_command; }
    static QEvent::Type eventType();

private:
    int m_command;
};

// The application's main window: the one receiver of the internal commands. Set by the application
// while its main dialog runs.
void setMainWindow(QWidget* window);
QWidget* mainWindow();

// Sends `command` to the main window and returns once it has been handled. Returns whether a receiver
// accepted it; without a main window nothing happens.
bool sendCommand(int command);

} // namespace platform::ui
