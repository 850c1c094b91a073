#include "picturepanel.h"

#include <QMouseEvent>
#include <QPainter>

PicturePanel::PicturePanel(Edge edge, int messagePixelSize, QWidget *parent)
    : QWidget(parent), m_edge(edge)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont font(QStringLiteral("Comic Sans MS"));
    font.setPixelSize(messagePixelSize);
    setFont(font);
}

// Also for the same picture at the same place: it may have been prepared
// for its place since it was last drawn.
void PicturePanel::setPicture(PicturePtr picture, const QRect &place)
{
    m_picture = std::move(picture);
    m_place = place;
    update();
}

void PicturePanel::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    update();
}

void PicturePanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);

    if (m_edge == Edge::Bevelled) {
        // Raised outer, lowered inner edge: one-pixel frames lit from the
        // top left, the inner one the other way round.
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        const auto frame = [&](const QRect &edge, const QColor &topLeft, const QColor &bottomRight) {
            painter.setPen(topLeft);
            painter.drawLine(edge.topLeft(), edge.topRight());
            painter.drawLine(edge.topLeft(), edge.bottomLeft());
            painter.setPen(bottomRight);
            painter.drawLine(edge.bottomLeft(), edge.bottomRight());
            painter.drawLine(edge.topRight(), edge.bottomRight());
        };
        frame(rect(), light, dark);
        frame(rect().adjusted(1, 1, -1, -1), dark, light);
    }

    if (!m_message.isEmpty()) {
        painter.setPen(Qt::red);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, m_message);
    }
    if (m_picture && !m_place.isEmpty())
        m_picture->draw(painter, m_place);
}

void PicturePanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit panelClicked();
    QWidget::mousePressEvent(event);
}

void PicturePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized(size());
}
