#include "aboutbox.h"

#include "buttonfaces.h"
#include "slideshow.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

namespace {

struct AboutTexts
{
    const char *caption;
    const char *productName;
    const char *version;
    const char *copyright;
    const char *email;
    const char *internet;
    const char *www;
};

// The dialog's own texts, set as it opens. The English prompt's spelling is
// the program's own and stays.
constexpr AboutTexts EnglishTexts{
    "About Vistrel",
    "Vistrel",
    "Version1.01",
    "Copyright (C) 2026 the Vistrel developers",
    "If you like this program or have comments plese email",
    "WWW:",
    "Not available. Please email",
};
constexpr AboutTexts ChineseTexts{
    "关于维斯卓",
    "维斯卓(Vistrel)",
    "版本号：1.01",
    "版权所有 (C) 2026 Vistrel 开发者",
    "电子邮件:",
    "互联网址:",
    "暂时没有",
};

const QColor LinkColour(0x00, 0x00, 0xff);
const QColor TextColour(0x00, 0x00, 0x00);
const QColor PromptColour(0x00, 0x80, 0x80);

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

AboutBox::AboutBox(Slideshow &show, QWidget *owner)
    : PausingDialog(show, owner), m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(14);
    setFont(font);
    setFixedSize(367, 262);

    createPanel();

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("OKButton"));
    m_okButton->setGeometry(137, 222, 92, 30);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);

    retranslate(show.Chinese());
}

void AboutBox::createPanel()
{
    // A lowered outer and a raised inner bevel: the shaded box draws exactly
    // that pair of one-pixel lines.
    m_panel1 = new QFrame(this);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    m_panel1->setLineWidth(1);
    m_panel1->setMidLineWidth(0);
    m_panel1->setGeometry(10, 10, 346, 198);
    // Moving off a link onto the panel turns the links black again.
    m_panel1->setMouseTracking(true);
    m_panel1->installEventFilter(this);

    m_programIcon = new EmblemView(m_panel1);
    m_programIcon->setObjectName(QStringLiteral("ProgramIcon"));
    m_programIcon->setGeometry(9, 10, 80, 70);

    m_productName = addLabel(m_panel1, "ProductName");
    m_version = addLabel(m_panel1, "Version");
    m_copyright = addLabel(m_panel1, "Copyright");

    m_email = addLabel(m_panel1, "email");
    QFont promptFont = font();
    promptFont.setPixelSize(13);
    m_email->setFont(promptFont);
    setTextColour(m_email, PromptColour);

    m_comments = addLabel(m_panel1, "Comments");
    QFont linkFont = font();
    linkFont.setPixelSize(15);
    m_comments->setFont(linkFont);
    m_comments->setWordWrap(true);

    m_internet = addLabel(m_panel1, "internet");
    m_www = addLabel(m_panel1, "WWW");

    for (QLabel *link : {m_comments, m_www}) {
        setTextColour(link, TextColour);
        link->setCursor(Qt::PointingHandCursor);
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }
}

void AboutBox::retranslate(bool chinese)
{
    const AboutTexts &t = chinese ? ChineseTexts : EnglishTexts;
    setWindowTitle(QString::fromUtf8(t.caption));
    m_productName->setText(QString::fromUtf8(t.productName));
    m_version->setText(QString::fromUtf8(t.version));
    m_copyright->setText(QString::fromUtf8(t.copyright));
    m_email->setText(QString::fromUtf8(t.email));
    m_comments->setText(QLatin1String(ContactAddress));
    m_internet->setText(QString::fromUtf8(t.internet));
    m_www->setText(QString::fromUtf8(t.www));

    // Labels given a width keep it; the others size to their text.
    const auto place = [](QLabel *label, int left, int top, int width) {
        label->setGeometry(left, top, width, label->sizeHint().height());
    };
    place(m_productName, 108, 20, 228);
    place(m_version, 108, 49, 228);
    place(m_copyright, 9, 92, 307);
    place(m_internet, 9, 168, 71);
    place(m_www, 87, 168, 194);
    m_email->move(9, 120);
    sizeToText(m_email, m_panel1->width() - 2 * 9);
    m_comments->move(87, 144);
    sizeToText(m_comments, m_panel1->width() - 87 - 9);
}

void AboutBox::sizeToText(QLabel *label, int maxWidth)
{
    // A wrapping label keeps its text on one line while it fits and grows
    // downwards when it does not.
    const int width = std::min(label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() + 1,
                               maxWidth);
    const int height = label->wordWrap() ? label->heightForWidth(width) : label->sizeHint().height();
    label->resize(width, height);
}

void AboutBox::showEvent(QShowEvent *event)
{
    // Each opening takes the language the show has now.
    retranslate(show().Chinese());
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
            comments ? CommentsMouseMove() : WWWMouseMove();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonRelease:
            // The release comes to the link that took the press: a click
            // when it is still over the link.
            if (isLeftRelease(event, comments ? m_comments : m_www))
                comments ? CommentsClick() : WWWClick();
            return true;
        default:
            break;
        }
    } else if (watched == m_panel1 && event->type() == QEvent::MouseMove) {
        Panel1MouseMove();
    }
    return PausingDialog::eventFilter(watched, event);
}

void AboutBox::CommentsMouseMove()
{
    setTextColour(m_comments, LinkColour);
    m_comments->setToolTip(m_comments->text());
}

void AboutBox::WWWMouseMove()
{
    setTextColour(m_www, LinkColour);
    m_www->setToolTip(m_www->text());
}

void AboutBox::Panel1MouseMove()
{
    setTextColour(m_comments, TextColour);
    setTextColour(m_www, TextColour);
}

void AboutBox::CommentsClick()
{
    if (m_openUrl)
        m_openUrl(mailtoContact());
    close();
}

void AboutBox::WWWClick()
{
    close();
}
