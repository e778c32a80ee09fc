#include "ui/pages/line_number_gutter.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTextDocument>

#include "platform/ui/fonts.h"
#include "ui/pages/body_text_edit.h"

LineNumberGutter::LineNumberGutter(BodyTextEdit* edit) : QWidget(edit), m_edit(edit)
{
    // Painted over completely each time; Qt's backing store keeps it from flickering.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize LineNumberGutter::sizeHint() const
{
    return {kGutterWidth, 0};
}

void LineNumberGutter::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_edit->PaintLineNumbers(painter, event->rect());
}

void InstallLineNumberGutter(BodyTextEdit* edit)
{
    edit->setFont(platform::ui::fontForFace(QStringLiteral("宋体"), 10));
    // The strip takes the first 40 pixels; the document's own margin of 5 pixels puts the text at 45 and
    // keeps 5 pixels free on the right, in the text's background.
    edit->setViewportMargins(kGutterWidth, 0, 0, 0);
    edit->setDocumentMargin(kGutterLeftMargin - kGutterWidth);
    static_assert(kGutterLeftMargin - kGutterWidth == kGutterRightMargin);
    edit->placeGutter();
    edit->m_gutter->show();
}
