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
    bool Create(QWidget* parent);

public slots:
    // Whatever the page shows: the main dialog hands over the list the last search left (command 32772).
    void OnDownload();

protected:
    bool OnInitDialog();
};
