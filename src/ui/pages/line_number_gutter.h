#pragma once

#include <QColor>
#include <QWidget>

class BodyTextEdit;

// The 40-pixel strip beside the body text. It paints through the edit it belongs to, which knows where
// each of its lines sits.
class LineNumberGutter : public QWidget
{
    Q_OBJECT
public:
    explicit LineNumberGutter(BodyTextEdit* edit);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BodyTextEdit* m_edit;
};

// The gutter's look, fixed.
inline constexpr int kGutterWidth = 40;
inline constexpr int kGutterLeftMargin = 45; // where the text starts, from the left edge of the client area
inline constexpr int kGutterRightMargin = 5;
inline constexpr QRgb kGutterBackground = 0xFFFF8080; // RGB(255, 128, 128)
inline constexpr int kGutterNumberX = 1;

// Gives `edit` its 10-point "宋体" font and its margins (the text starts 45 pixels from the left edge and
// ends 5 pixels before the right one) and shows the gutter.
void InstallLineNumberGutter(BodyTextEdit* edit);
