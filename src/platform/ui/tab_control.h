#pragma once

#include <QWidget>

class QTabBar;

namespace platform::ui {

// A tab control in the manner of a dialog's tab control: a row of tabs over a framed area, and nothing
// more. Unlike QTabWidget it does not own or place pages: the dialog makes its pages children of this
// widget and moves and shows them itself.
class TabControl : public QWidget
{
    Q_OBJECT
public:
    explicit TabControl(QWidget* parent = nullptr);

    void insertItem(int index, const QString& text);
    int itemCount() const;
    QString itemText(int index) const;
    int currentIndex() const;
    // Selects a tab without notifying selectionChanged: only the user's choice notifies.
    void setCurrentIndex(int index);
    QTabBar* tabBar() const { return m_bar; }

signals:
    // The user chose another tab (click or keyboard).
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBar();

    QTabBar* m_bar;
    bool m_quiet = false;
};

} // namespace platform::ui
