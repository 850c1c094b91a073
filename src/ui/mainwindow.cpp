#include "mainwindow.h"

#include "buttonfaces.h"
#include "intervalbox.h"
#include "picturepanel.h"
#include "slideshow.h"
#include "texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace {

constexpr QSize ButtonSize(87, 36);

QString defaultChooseFolder(QWidget *parent, const QString &title, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

} // namespace

MainWindow::MainWindow(Slideshow &show, QWidget *parent)
    : QMainWindow(parent), m_show(show), m_chooseFolder(defaultChooseFolder)
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowIcon(programIcon());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(14);
    setFont(font);

    createToolBars();
    createPanel();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    // One height whatever the text: Chinese characters come from a taller
    // fallback font, and a status bar that grew with them would shrink the
    // panel and make the picture jump.
    m_status->setText(QStringLiteral("Vistrel 维斯卓"));
    m_status->setFixedHeight(m_status->sizeHint().height());
    m_status->clear();
    statusBar()->addWidget(m_status, 1);
    statusBar()->setSizeGripEnabled(true);

    // Client area of the design: 661 x 530, centred on the desktop by the
    // window manager's placement of a new window.
    resize(661, 530);
    connectShow();
}

QToolButton *MainWindow::addButton(QToolBar *bar, const char *name, int face, bool checkable)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("face", face);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(ButtonSize);
    button->setIconSize(ButtonFaceSize);
    bar->addWidget(button);
    return button;
}

void MainWindow::createToolBars()
{
    m_toolBar2 = new QToolBar(QStringLiteral("ToolBar2"), this);
    m_toolBar2->setObjectName(QStringLiteral("ToolBar2"));
    m_toolBar2->setMovable(false);
    m_toolBar2->setMinimumHeight(38);
    m_toolBar2->setIconSize(ButtonFaceSize);
    m_tbOpen = addButton(m_toolBar2, "tbOpen", FaceOpen, false);
    m_toolBar2->addSeparator();
    m_cbDir = new QComboBox(m_toolBar2);
    m_cbDir->setObjectName(QStringLiteral("cbDir"));
    m_cbDir->setEditable(true);
    m_cbDir->setInsertPolicy(QComboBox::NoInsert);
    m_cbDir->setFixedWidth(450);
    m_cbDir->setFocusPolicy(Qt::ClickFocus);
    m_cbDir->setMaxVisibleItems(16);
    m_toolBar2->addWidget(m_cbDir);
    m_toolBar2->addSeparator();
    m_tbBye = addButton(m_toolBar2, "tbBye", FaceBye, false);
    addToolBar(Qt::TopToolBarArea, m_toolBar2);
    addToolBarBreak(Qt::TopToolBarArea);

    m_toolBar1 = new QToolBar(QStringLiteral("ToolBar1"), this);
    m_toolBar1->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar1->setMovable(false);
    m_toolBar1->setMinimumHeight(37);
    m_toolBar1->setIconSize(ButtonFaceSize);
    m_interval = new IntervalBox(m_toolBar1);
    m_interval->setObjectName(QStringLiteral("edInterval"));
    m_interval->setFixedWidth(73 + 18);
    m_toolBar1->addWidget(m_interval);
    m_toolBar1->addSeparator();
    m_tbPlay = addButton(m_toolBar1, "tbPlay", FacePaused, false);
    m_toolBar1->addSeparator();
    m_tbPrev = addButton(m_toolBar1, "tbPrev", FacePrev, false);
    m_tbNext = addButton(m_toolBar1, "tbNext", FaceNext, false);
    m_tbSubDir = addButton(m_toolBar1, "tbSubDir", FaceSubDir, true);
    m_toolBar1->addSeparator();
    m_tbRand = addButton(m_toolBar1, "tbRand", FaceRand, true);
    m_toolBar1->addSeparator();
    m_tbFullScr = addButton(m_toolBar1, "tbFullScr", FaceFullScr, true);
    addToolBar(Qt::TopToolBarArea, m_toolBar1);
}

void MainWindow::createPanel()
{
    m_panel = new PicturePanel(true, 33, this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    // The panel is the window's only tab stop: it holds the focus for the
    // shortcuts, and a click on it (not on the picture) takes it back.
    m_panel->setFocusPolicy(Qt::TabFocus);
    setCentralWidget(m_panel);
    connect(m_panel, &PicturePanel::panelClicked, m_panel, [this] { m_panel->setFocus(Qt::MouseFocusReason); });
    connect(m_panel, &PicturePanel::resized, &m_show, &Slideshow::setMainFrameSize);
}

QToolButton *MainWindow::button(const char *name) const
{
    return findChild<QToolButton *>(QString::fromLatin1(name));
}

void MainWindow::connectShow()
{
    connect(m_tbOpen, &QToolButton::clicked, this, &MainWindow::tbOpenClick);
    // The Open button's tooltip and the Guide promise this key.
    auto *openKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(openKey, &QShortcut::activated, this, &MainWindow::tbOpenClick);
    connect(m_tbBye, &QToolButton::clicked, this, &QWidget::close);
    connect(m_tbPlay, &QToolButton::clicked, &m_show, &Slideshow::PlayPause);
    connect(m_tbPrev, &QToolButton::clicked, &m_show, &Slideshow::Previous);
    connect(m_tbNext, &QToolButton::clicked, &m_show, &Slideshow::Next);
    connect(m_tbSubDir, &QToolButton::clicked, &m_show, &Slideshow::tbSubDirClick);
    connect(m_tbRand, &QToolButton::clicked, &m_show, &Slideshow::setRandomOrder);
    connect(m_tbFullScr, &QToolButton::clicked, &m_show, &Slideshow::tbFullScrClick);
    connect(m_interval, &QSpinBox::valueChanged, &m_show, &Slideshow::setInterval);

    connect(m_cbDir->lineEdit(), &QLineEdit::textEdited, &m_show, &Slideshow::setDirText);
    connect(m_cbDir->lineEdit(), &QLineEdit::returnPressed, this, &MainWindow::cbDirEnter);
    connect(m_cbDir, &QComboBox::activated, this, [this](int index) {
        m_show.cbDirClick(m_cbDir->itemText(index));
        m_cbDir->lineEdit()->selectAll();
    });

    connect(&m_show, &Slideshow::languageChanged, this, &MainWindow::retranslate);
    connect(&m_show, &Slideshow::playControlsChanged, this, &MainWindow::updatePlayControls);
    connect(&m_show, &Slideshow::mainPictureChanged, this, &MainWindow::updatePicture);
    connect(&m_show, &Slideshow::mainMessageChanged, m_panel, &PicturePanel::setMessage);
    connect(&m_show, &Slideshow::statusLineChanged, this, &MainWindow::updateStatusLine);
    connect(&m_show, &Slideshow::dirItemsChanged, this, &MainWindow::updateDirItems);
    connect(&m_show, &Slideshow::dirTextChanged, this, [this](const QString &text) {
        if (m_cbDir->currentText() != text)
            m_cbDir->setEditText(text);
    });
    connect(&m_show, &Slideshow::intervalChanged, this, [this](int seconds) {
        const QSignalBlocker quiet(m_interval);
        m_interval->setValue(seconds);
    });
}

void MainWindow::retranslate(bool chinese)
{
    m_chinese = chinese;
    setWindowTitle(text(TextId::MainCaption, chinese));
    for (QToolButton *b : {m_tbOpen, m_tbBye, m_tbPrev, m_tbNext, m_tbSubDir, m_tbRand, m_tbFullScr})
        b->setIcon(buttonFaceIcon(b->property("face").toInt(), chinese));
    m_tbPlay->setIcon(buttonFaceIcon(m_show.playFace(), chinese));

    m_interval->setToolTips(text(TextId::HintInterval, chinese), text(TextId::HintUpDown, chinese));
    m_cbDir->setToolTip(text(TextId::HintDirBox, chinese));
    m_tbOpen->setToolTip(text(TextId::HintOpen, chinese));
    m_tbBye->setToolTip(text(TextId::HintBye, chinese));
    m_tbPlay->setToolTip(text(TextId::HintPlay, chinese));
    m_tbPrev->setToolTip(text(TextId::HintPrev, chinese));
    m_tbNext->setToolTip(text(TextId::HintNext, chinese));
    m_tbRand->setToolTip(text(TextId::HintRandom, chinese));
    m_tbSubDir->setToolTip(text(TextId::HintSubDir, chinese));
    m_tbFullScr->setToolTip(text(TextId::HintFullScreen, chinese));
}

void MainWindow::updatePlayControls()
{
    const bool enabled = m_show.playControlsEnabled();
    for (QToolButton *b : {m_tbPlay, m_tbPrev, m_tbNext, m_tbRand})
        b->setEnabled(enabled);
    m_tbPlay->setIcon(buttonFaceIcon(m_show.playFace(), m_chinese));
    m_tbRand->setChecked(m_show.randomOrder());
    m_tbSubDir->setChecked(m_show.subDirs());
    m_tbFullScr->setChecked(m_show.fullScreen());
}

void MainWindow::updatePicture()
{
    m_panel->setPicture(m_show.mainPicture(), m_show.mainPictureRect());
}

void MainWindow::updateDirItems()
{
    const QSignalBlocker quiet(m_cbDir);
    const QString text = m_cbDir->currentText();
    m_cbDir->clear();
    m_cbDir->addItems(m_show.dirItems());
    m_cbDir->setCurrentIndex(-1);
    m_cbDir->setEditText(text);
}

void MainWindow::updateStatusLine(const QString &text)
{
    m_status->setText(text);
    // A scan runs without returning to the event loop; its progress is
    // painted as it is written (the slideshow writes it only now and then).
    if (m_show.scanning() && m_status->isVisible())
        m_status->repaint();
}

void MainWindow::cbDirEnter()
{
    m_show.setDirText(m_cbDir->currentText());
    m_show.cbDirKeyPress();
    m_cbDir->setEditText(m_show.dirText());
    m_cbDir->lineEdit()->selectAll();
}

void MainWindow::tbOpenClick()
{
    const bool wasPlaying = m_show.folderDialogOpening();
    const QString chosen = m_chooseFolder(this, text(TextId::ChooseDirectory, m_show.Chinese()), m_show.CurDir());
    // The keyboard back, also where no window manager gives it.
    activateWindow();
    if (chosen.isEmpty()) {
        m_show.folderDialogCancelled(wasPlaying);
        return;
    }
    m_show.folderChosen(chosen);
    m_cbDir->setEditText(m_show.dirText());
    m_cbDir->lineEdit()->selectAll();
}

void MainWindow::FormKeyUp(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        m_show.leaveFullScreen();
        break;
    case Qt::Key_Up:
        m_show.StepInterval(+1);
        break;
    case Qt::Key_Down:
        m_show.StepInterval(-1);
        break;
    default:
        break;
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShown) {
        m_firstShown = true;
        // Centred on the desktop, also where no window manager places it.
        if (const QScreen *screen = this->screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
        m_show.mainWindowFirstShown();
    }
    m_show.FitPicture();
    m_panel->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing the main window ends the program, also while the full-screen
    // window is the one on screen.
    QApplication::quit();
}
