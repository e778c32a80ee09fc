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
    bool Create(QWidget* parent);

    // What the download button hands over: the `count` items of the last search, whatever the page shows.
    // Said by the button's tooltip, and by the hand-off line until a hand-off reports there.
    void showItemsToHandOver(std::size_t count);
    // What the last hand-off did (one sentence a line), on the hand-off line, until the next search.
    void showHandoffReport(const QString& text);

public slots:
    // Whatever the page shows: the main dialog hands over the list the last search left (command 32772).
    void OnDownload();

protected:
    bool OnInitDialog();

private:
    QPushButton* m_btnDownload = nullptr; // 1009
    QLabel* m_handoffLine = nullptr;      // 1011
};
