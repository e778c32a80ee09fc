/*
 * Carries out the commands of a text page on its PageTextEdit and keeps its controls in place.
 * setUpText has to run before the other text methods, because it sets the edit they all work on
 * and connects the buttons to the slots. Resizing goes through ArrangeControls to the layout
 * object given to the constructor.
 */
#include "ui/pages/text_page.h"

#include <new>

#include <QKeyEvent>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_box.h"
#include "platform/ui/translation.h"
#include "ui/pages/page_text_edit.h"
#include "ui/pages/save_text_to_file.h"

using platform::ui::controlById;

void TextPage::setUpText(PageTextEdit* edit, CommandButtons buttons)
{
    m_textEdit = edit;
    m_textEdit->setFont(platform::ui::fontForFace(QStringLiteral("宋体"), 10));
    connect(controlById<QPushButton>(this, buttons.clear), &QPushButton::clicked, this, &TextPage::OnClear);
    connect(controlById<QPushButton>(this, buttons.copy), &QPushButton::clicked, this, &TextPage::OnCopy);
    connect(controlById<QPushButton>(this, buttons.saveAs), &QPushButton::clicked, this, &TextPage::OnSaveAs);
}

void TextPage::showText(QString text, std::function<void()> shown)
{
    m_textEdit->showText(std::move(text), std::move(shown));
}

void TextPage::stopLoading()
{
    m_textEdit->stopLoading();
}

void TextPage::appendText(const QString& text)
{
    m_textEdit->appendText(text);
}

bool TextPage::holdsText() const
{
    return !m_textEdit->document()->isEmpty();
}

// The chain is a ring, so the walk ends back at the page when no control qualifies, and the focus
// then stays where it was.
void TextPage::takeFocus()
{
    // The focus chain runs through the whole window; the page's stops are the first ones after it.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void TextPage::OnClear()
{
    m_textEdit->showText(QString());
}

void TextPage::OnCopy()
{
    m_textEdit->selectAll();
    m_textEdit->copy();
    // textCursor returns a copy, so the move takes effect only once the cursor is set back.
    QTextCursor start = m_textEdit->textCursor();
    start.setPosition(0);
    m_textEdit->setTextCursor(start);
}

void TextPage::OnSaveAs()
{
    // The whole text as one string: for a large page, memory may run out.
    QString text;
    try {
        text = m_textEdit->pageText();
    } catch (const std::bad_alloc&) {
        platform::ui::messageBox(platform::ui::outOfMemoryText(), this);
        return;
    }
    // The dialog works on a copy, and comparing it afterwards limits the signal to a real change
    // of form.
    TextFileEncoding form = m_saveForm;
    SaveTextToFile(text, this, &form);
    if (form != m_saveForm) {
        m_saveForm = form;
        emit saveFormChosen(form);
    }
}

void TextPage::ArrangeControls(bool record)
{
    m_layout.arrange(this, record);
}

void TextPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TextPage::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // A page without controls has nothing to place yet.
    if (platform::ui::hasControls(this))
        ArrangeControls(false);
}
