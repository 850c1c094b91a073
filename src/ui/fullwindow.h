#pragma once

#include <QWidget>

class PicturePanel;
class QLabel;
class Slideshow;

// The full-screen window: borderless, black, the picture placed on the
// whole screen, and the status line written across the bottom as a
// shadowed caption.
class FullWindow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int CaptionHeight = 20;

    explicit FullWindow(Slideshow &show);

    PicturePanel *picturePanel() const { return m_panel; }
    QLabel *darkCaption() const { return m_lbDark; }
    QLabel *brightCaption() const { return m_lbBright; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void ArrangeFull();
    void setCaption(const QString &text);

    Slideshow &m_show;
    PicturePanel *m_panel;
    QLabel *m_lbDark;
    QLabel *m_lbBright;
};
