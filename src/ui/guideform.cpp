#include "guideform.h"

#include "presentation.h"
#include "texts.h"
#include "windowsfonts.h"

#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

// The resources live in a static library: nothing would pull them into the
// program unless something names them. Outside any namespace, as the macro
// requires.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

constexpr int TextPixelSize = 13;

// The read-only text: Home and End, with or without Ctrl, go to the ends.
class GuideMemo : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const bool home = event->key() == Qt::Key_Home;
        if ((home || event->key() == Qt::Key_End) && event->modifiers() == Qt::ControlModifier) {
            QScrollBar *bar = verticalScrollBar();
            bar->setValue(home ? bar->minimum() : bar->maximum());
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

// The widest line of text in font, without its trailing blanks (a wrapped
// line leaves them at its end).
qreal widestLine(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    }
    return widest;
}

} // namespace

GuideForm::GuideForm(Slideshow &show, const Presentation &presentation, QWidget *owner)
    : PausingDialog(show, owner), m_chinese(presentation.Chinese())
{
    setObjectName(QStringLiteral("TGuideForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QString::fromLatin1(ProgramName));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(TextPixelSize);
    setFont(font);
    setFixedSize(688, 452);
    // A position of our own: the dialog is not centred on its owner.
    move(Position);

    m_text = new GuideMemo(this);
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QString text = guideText();

    // Each line of the text is a paragraph ended by hand to fit the
    // dialog's width in the narrow Windows font. A wider stand-in would
    // wrap lines early and leave a word or two alone on the next line, so
    // it is set a little smaller until the widest line fits.
    const qreal room = width() - 2 * m_text->frameWidth() - m_text->verticalScrollBar()->sizeHint().width()
                       - 2 * std::ceil(m_text->document()->documentMargin());
    shrinkToFit(font, room, [&](const QFont &f) { return widestLine(text, f); });
    m_text->setFont(font);
    m_text->setPlainText(text);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void GuideForm::showEvent(QShowEvent *event)
{
    PausingDialog::showEvent(event);
    if (!m_chinese || std::exchange(m_placed, true))
        return;
    // The Chinese half begins with the first line holding a Chinese
    // character. Coming to it from the end leaves it at the top.
    const QTextDocument *document = m_text->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (std::none_of(line.cbegin(), line.cend(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }))
            continue;
        m_text->moveCursor(QTextCursor::End);
        m_text->setTextCursor(QTextCursor(block));
        m_text->ensureCursorVisible();
        return;
    }
}

QString GuideForm::guideText()
{
    initResources();
    QFile file(QStringLiteral(":/guide.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    // The file ends its last line like any text file; the memo holds no
    // empty line after it.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}
