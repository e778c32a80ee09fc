#pragma once

#include "ui/pages/text_page.h"

// The first tab page, "HTML 头": the raw header text of the last response (and text dropped on the main
// dialog), with Clear, Copy and Save As.
class CUITabHtmlHead : public TextPage
{
    Q_OBJECT
public:
    CUITabHtmlHead();

    // Creates the page's controls from dialog 129 as a hidden child of `parent`.
    void Create(QWidget* parent);
    // Replaces the page's text: the one way text enters it, from a fetch or a drop.
    void SetHeaderText(QString text);

protected:
    void OnInitDialog();
};
