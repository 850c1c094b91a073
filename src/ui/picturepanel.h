#pragma once

#include "picture.h"

#include <QWidget>

// A black panel that shows a picture at a given place, or its caption, a
// message drawn centred in large red letters. The main window's panel has a
// bevel; the full-screen one has none.
class PicturePanel : public QWidget
{
    Q_OBJECT

public:
    enum class Edge { Bevelled, None };

    PicturePanel(Edge edge, int messagePixelSize, QWidget *parent = nullptr);

    void setPicture(PicturePtr picture, const QRect &place);
    void setMessage(const QString &message);
    const QString &message() const { return m_message; }
    QRect picturePlace() const { return m_place; }

signals:
    // A left click on the panel, on its picture too.
    void panelClicked();
    void resized(QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Edge m_edge;
    PicturePtr m_picture;
    QRect m_place;
    QString m_message;
};
