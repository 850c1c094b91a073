#pragma once

#include <QLabel>

// A one-line label whose text sits on the baseline of its own font, however
// tall the fallback fonts its characters come from. A line laid out by Qt
// grows by the tallest font it uses, and a label of fixed height centres
// that taller line: a line with Chinese characters, from a CJK font with a
// large line gap, would drop and lose its underscores and descenders. Here
// every line of the label sits where a line of plain Latin text would.
//
// The text is always plain: a file name that looks like markup shows as
// it is.
class BaselineLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

    // One line of the label's own font.
    int lineHeight() const { return fontMetrics().height(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
