/*
 * Switches a row of status label, busy bar and stop button between a running and an idle look. A
 * click only emits stopClicked; ending the search is left to whoever is connected.
 */
#include "ui/pages/search_progress_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

SearchProgressRow::SearchProgressRow(const QString& stopCaption, QWidget* parent)
    : QWidget(parent), m_status(new QLabel(this)), m_busy(new QProgressBar(this)),
      m_stop(new QPushButton(stopCaption, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_busy->setRange(0, 0); // busy: no share to show
    m_busy->setTextVisible(false);
    // Ignored drops the bar's own minimum width, so it can shrink to nothing before the others do.
    m_busy->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_busy->setMaximumWidth(80);
    row->addWidget(m_status, 1);
    row->addWidget(m_busy, 1);
    row->addWidget(m_stop);
    m_busy->hide();
    m_stop->hide();
    connect(m_stop, &QPushButton::clicked, this, &SearchProgressRow::stopClicked);
}

void SearchProgressRow::showRunning(const QString& time)
{
    m_busy->show();
    // Stop is not enabled here, so a new time shown after disableStop() leaves it unavailable
    // until showResult().
    m_stop->show();
    m_status->setText(time);
}

void SearchProgressRow::showResult(const QString& text)
{
    m_busy->hide();
    m_stop->hide();
    m_stop->setEnabled(true);
    m_status->setText(text);
}

void SearchProgressRow::disableStop()
{
    m_stop->setEnabled(false);
}

void SearchProgressRow::setStopWidth(int width)
{
    m_stop->setFixedWidth(width);
}
