#pragma once

#include <cstddef>

#include "ui/pages/text_page.h"

class QLabel;
class QPushButton;

// The third tab page, "提取内容": the items that Extract appended, with Clear, Copy, Save As and the
// button that hands the extracted items to the download manager.
class CUITabSourceList : public TextPage
{
    Q_OBJECT
public:
    CUITabSourceList();

    // Creates the page's controls from dialog 131 as a hidden child of `parent`.
    void Create(QWidget* parent);

    // What the download button hands over: the `count` items of the last search, whatever the page shows.
    // Said by the button's tooltip, and by the hand-off line until a hand-off reports there.
    void showItemsToHandOver(std::size_t count);
    // What the last hand-off did (one sentence a line), on the hand-off line, until the next search.
    void showHandoffReport(const QString& text);

public slots:
    // Asks for the extracted items to go to the download manager: the list the last search left, whatever
    // the page shows.
    void OnDownload();

signals:
    void downloadRequested();

protected:
    void OnInitDialog();

private:
    QPushButton* m_btnDownload = nullptr; // 1009
    QLabel* m_handoffLine = nullptr;      // 1011
};
