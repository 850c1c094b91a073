#include "guideform.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// The resources live in a static library: nothing would pull them into the
// program unless something names them. Outside any namespace, as the macro
// requires.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

GuideForm::GuideForm(Slideshow &show, QWidget *owner)
    : PausingDialog(show, owner)
{
    setObjectName(QStringLiteral("TGuideForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Vistrel"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    setFont(font);
    setFixedSize(688, 452);
    // A position of our own: the dialog is not centred on its owner.
    move(DesignPosition);

    m_memo1 = new QPlainTextEdit(this);
    m_memo1->setObjectName(QStringLiteral("Memo1"));
    m_memo1->setReadOnly(true);
    m_memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_memo1->setPlainText(guideText());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo1);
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
