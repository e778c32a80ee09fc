#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

// The row of the body page that tells of its search, beside the page's commands: while a search runs
// past a moment, the time it has run, a busy bar and Stop; once one stopped, why. One control of the
// page's table; the row lays out its three parts itself, so that the bar gives way first where the row
// is narrow (the window at its smallest) and the time and Stop always keep their room.
class SearchProgressRow : public QWidget
{
    Q_OBJECT
public:
    // `stopCaption`: the page's own text for its Stop button.
    SearchProgressRow(const QString& stopCaption, QWidget* parent);

    // The running search's time, with the bar and Stop.
    void showRunning(const QString& time);
    // A word on the last search, or nothing; the bar and Stop go, Stop ready for the next search.
    void showResult(const QString& text);
    // Stop was pressed: it stays on screen, unavailable, until the search has ended.
    void disableStop();
    void setStopWidth(int width);

signals:
    void stopClicked();

private:
    QLabel* m_status;
    QProgressBar* m_busy;
    QPushButton* m_stop;
};
