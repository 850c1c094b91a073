#include "aboutbox.h"

#include "buttonfaces.h"
#include "presentation.h"
#include "texts.h"
#include "windowsfonts.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

namespace {

// The labels' texts, set as the dialog opens: the product's name as the
// main window's title gives it, and so on. The contact address is the same
// in both languages.
struct AboutText
{
    const char *label;
    TextId text;
};

constexpr AboutText AboutTexts[] = {
    {"ProductName", TextId::MainTitle}, {"Copyright", TextId::AboutCopyright},
    {"email", TextId::AboutMailPrompt},        {"internet", TextId::AboutWebLabel},
    {"WWW", TextId::AboutWebAddress},
};

// Where the panel's labels go: a width of 0 sizes the label to its text;
// the others keep their width.
struct LabelPlace
{
    const char *name;
    QPoint topLeft;
    int width;
    int pixelSize;
};

constexpr LabelPlace LabelPlaces[] = {
    {"ProductName", {108, 20}, 228, 14},
    {"Version", {108, 49}, 228, 14},
    {"Copyright", {9, 92}, 307, 14},
    {"email", {9, 120}, 0, 13},
    {"Comments", {87, 144}, 0, 15},
    {"internet", {9, 168}, 71, 14},
    {"WWW", {87, 168}, 194, 14},
};

const QColor LinkColour(0x00, 0x00, 0xff);
const QColor TextColour(0x00, 0x00, 0x00);
const QColor PromptColour(0x00, 0x80, 0x80);

// The labels keep this far from the panel's right edge, as from its left.
constexpr int PanelMargin = 9;

// The emblem, drawn as a vector at whatever size the dialog gives it, so it
// stays sharp when stretched and at every device pixel ratio.
class EmblemView : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawEmblem(&painter, QRectF(rect()));
    }
};

QUrl mailtoContact()
{
    return QUrl(QStringLiteral("mailto:") + QLatin1String(ContactAddress));
}

void setTextColour(QLabel *label, const QColor &colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel *addLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

bool isLeftRelease(QEvent *event, const QWidget *widget)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    return mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint());
}

} // namespace

AboutBox::AboutBox(Slideshow &show, const Presentation &presentation, QWidget *owner)
    : PausingDialog(show, owner), m_presentation(presentation),
      m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(14);
    setFont(font);
    setFixedSize(367, 262);

    createPanel();

    m_okButton = new QPushButton(this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setGeometry(137, 222, 92, 30);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    retranslate(m_presentation.Chinese());
}

void AboutBox::createPanel()
{
    // A lowered outer and a raised inner bevel: the shaded box draws exactly
    // that pair of one-pixel lines.
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_panel->setLineWidth(1);
    m_panel->setMidLineWidth(0);
    m_panel->setGeometry(10, 10, 346, 198);
    // Moving off a link onto the panel turns the links black again.
    m_panel->setMouseTracking(true);
    m_panel->installEventFilter(this);

    auto *programIcon = new EmblemView(m_panel);
    programIcon->setObjectName(QStringLiteral("ProgramIcon"));
    programIcon->setGeometry(9, 10, 80, 70);

    for (const LabelPlace &place : LabelPlaces)
        addLabel(m_panel, place.name);
    m_email = label("email");
    m_comments = label("Comments");
    m_www = label("WWW");
    setTextColour(m_email, PromptColour);
    m_comments->setWordWrap(true);

    // Moves over the emblem and the other labels reach the panel, so that
    // coming off a link onto any of them turns the link black again.
    for (QWidget *child : m_panel->findChildren<QWidget *>())
        child->setMouseTracking(true);
    for (QLabel *link : {m_comments, m_www}) {
        setTextColour(link, TextColour);
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }
}

QLabel *AboutBox::label(const char *name) const
{
    return m_panel->findChild<QLabel *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void AboutBox::retranslate(bool chinese)
{
    setWindowTitle(text(TextId::AboutTitle, chinese));
    m_okButton->setText(text(TextId::AboutOk, chinese));
    for (const AboutText &row : AboutTexts)
        label(row.label)->setText(text(row.text, chinese));
    label("Version")->setText(text(TextId::AboutVersion, chinese).arg(QStringLiteral(VISTREL_VERSION)));
    m_comments->setText(QString::fromLatin1(ContactAddress));
    for (const LabelPlace &place : LabelPlaces)
        placeLabel(label(place.name), place.topLeft, place.width, place.pixelSize);
}

void AboutBox::placeLabel(QLabel *label, QPoint topLeft, int width, int pixelSize)
{
    const int room = width > 0 ? width : m_panel->width() - PanelMargin - topLeft.x();
    // The pixel sizes fit a narrow Windows font; a wider stand-in would cut
    // a long line off, so it is set a little smaller until it fits. A
    // wrapping label grows downwards instead.
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (!label->wordWrap())
        shrinkToFit(font, room, [&](const QFont &f) { return QFontMetrics(f).horizontalAdvance(label->text()); });
    label->setFont(font);

    const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() + 1;
    const int labelWidth = width > 0 ? width : std::min(textWidth, room);
    const int height = label->wordWrap() ? label->heightForWidth(labelWidth) : label->sizeHint().height();
    label->setGeometry(QRect(topLeft, QSize(labelWidth, height)));
}

void AboutBox::showEvent(QShowEvent *event)
{
    // Each opening takes the language the program has now.
    retranslate(m_presentation.Chinese());
    PausingDialog::showEvent(event);
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // The links take their own moves and clicks; a label would otherwise
    // hand a move on to the panel, which turns the links black.
    if (watched == m_comments || watched == m_www) {
        const bool comments = watched == m_comments;
        switch (event->type()) {
        case QEvent::MouseMove:
            lightLink(comments ? m_comments : m_www);
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease:
            // The release comes to the link that took the press: a click
            // when it is still over the link.
            // The web link has no address to open: it closes the dialog.
            if (isLeftRelease(event, comments ? m_comments : m_www)) {
                if (comments)
                    mailContact();
                close();
            }
            return true;
        default:
            break;
        }
    } else if (watched == m_panel && event->type() == QEvent::MouseMove) {
        darkenLinks();
    }
    return PausingDialog::eventFilter(watched, event);
}

void AboutBox::lightLink(QLabel *link)
{
    setTextColour(link, LinkColour);
    link->setToolTip(link->text());
}

void AboutBox::darkenLinks()
{
    setTextColour(m_comments, TextColour);
    setTextColour(m_www, TextColour);
}

void AboutBox::mailContact()
{
    if (m_openUrl)
        m_openUrl(mailtoContact());
}
