#include "intervalbox.h"

#include "interval.h"

#include <QLineEdit>

IntervalBox::IntervalBox(QWidget *parent) : QSpinBox(parent)
{
    setRange(MinInterval, MaxInterval);
    setValue(DefaultInterval);
    setWrapping(false);
    setFocusPolicy(Qt::NoFocus);
    lineEdit()->setReadOnly(true);
    lineEdit()->setFocusPolicy(Qt::NoFocus);
    lineEdit()->setMaxLength(3);
    QFont number(QStringLiteral("Arial"));
    number.setPixelSize(20);
    setFont(number);
}

void IntervalBox::setToolTips(const QString &number, const QString &upDown)
{
    lineEdit()->setToolTip(number);
    setToolTip(upDown);
}
