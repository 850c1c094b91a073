#pragma once

#include <QSpinBox>

// The interval box with its up-down: a read-only number of seconds, within
// the interval's range, that only the arrows (and the slideshow) change. It never takes the keyboard
// focus, so the picture panel keeps it for the shortcuts.
class IntervalBox : public QSpinBox
{
    Q_OBJECT

public:
    explicit IntervalBox(QWidget *parent = nullptr);

    // The number and the arrows have tooltips of their own.
    void setToolTips(const QString &number, const QString &upDown);
};
