#pragma once

#include <QWidget>

#include <QRect>

class PicturePanel;
class Presentation;
class QLabel;

// The full-screen window's two captions, h pixels high, in a window of
// W x H: the black one indented by h and two caption heights above the
// bottom, W - h wide; the silver one a pixel right and down from it.
struct CaptionPlaces
{
    QRect dark;
    QRect bright;
};
CaptionPlaces arrangeCaptions(int W, int H, int h);

// The full-screen window: borderless, black, the picture placed on the
// whole screen, and the status line written across the bottom as a
// shadowed caption.
class FullWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CaptionHeight = 20;
    static constexpr int MessagePixelSize = 35;

    explicit FullWindow(Presentation &presentation);

    PicturePanel *picturePanel() const { return m_panel; }
    QLabel *darkCaption() const { return m_lbDark; }
    QLabel *brightCaption() const { return m_lbBright; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ArrangeFull();
    void setCaption(const QString &text);

    Presentation &m_presentation;
    PicturePanel *m_panel;
    QLabel *m_lbDark;
    QLabel *m_lbBright;
};
