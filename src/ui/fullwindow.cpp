#include "fullwindow.h"

#include "baselinelabel.h"
#include "picturepanel.h"
#include "placement.h"
#include "presentation.h"
#include "slideshow.h"
#include "texts.h"

#include <QCloseEvent>
#include <QLabel>

namespace {

QLabel *makeCaption(const char *name, const QColor &colour, QWidget *parent)
{
    auto *label = new BaselineLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(18);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    // Clicks go to the window below, which owns the popup menu.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

CaptionPlaces arrangeCaptions(int W, int H, int h)
{
    const QRect dark(h, H - 3 * h, W - h, h);
    return {dark, dark.translated(1, 1)};
}

FullWindow::FullWindow(Presentation &presentation)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_presentation(presentation)
{
    setObjectName(QStringLiteral("TFullForm"));
    setWindowTitle(QString::fromLatin1(ProgramName));
    setAttribute(Qt::WA_QuitOnClose, false);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);

    m_panel = new PicturePanel(PicturePanel::Edge::None, MessagePixelSize, this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_lbBright = makeCaption("lbBright", QColor(192, 192, 192), this);
    m_lbDark = makeCaption("lbDark", Qt::black, this);

    connect(&m_presentation, &Presentation::fullPictureChanged, this,
            [this] { m_panel->setPicture(m_presentation.fullPicture(), m_presentation.fullPictureRect()); });
    connect(&m_presentation, &Presentation::fullMessageChanged, m_panel, &PicturePanel::setMessage);
    connect(&m_presentation, &Presentation::fullLineChanged, this, &FullWindow::setCaption);
}

void FullWindow::setCaption(const QString &text)
{
    m_lbDark->setText(text);
    m_lbBright->setText(text);
    // Scan progress reaches the captions without a return to the event loop.
    if (m_presentation.show().scanning() && isVisible()) {
        m_lbBright->repaint();
        m_lbDark->repaint();
    }
}

void FullWindow::ArrangeFull()
{
    const CaptionPlaces places = arrangeCaptions(width(), height(), CaptionHeight);
    m_lbDark->setGeometry(places.dark);
    m_lbBright->setGeometry(places.bright);
    // The black text lies on top; the silver copy shows as a light edge.
    m_lbBright->raise();
    m_lbDark->raise();
    m_panel->setGeometry(rect());
    m_panel->lower();
    m_presentation.setFullFrameSize(size());
}

void FullWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ArrangeFull();
}

// A close request leaves full-screen mode as Escape does; hiding the window
// alone would leave no window on screen while paused.
void FullWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    m_presentation.leaveFullScreen();
}
