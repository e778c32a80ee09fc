#pragma once

#include "ui/pages/text_page.h"

// The third tab page, "提取内容": the items that Extract appended, with Clear, Copy, Save As and the
// button that hands the extracted items to the download manager.
class CUITabSourceList : public TextPage
{
    Q_OBJECT
public:
    CUITabSourceList();

    // Creates the page's controls from dialog 131 as a hidden child of `parent`.
    void Create(QWidget* parent);

public slots:
    // Asks for the extracted items to go to the download manager: the list the last search left, whatever
    // the page shows.
    void OnDownload();

signals:
    void downloadRequested();

protected:
    void OnInitDialog();
};
