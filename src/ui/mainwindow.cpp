#include "mainwindow.h"

#include "baselinelabel.h"
#include "buttonfaces.h"
#include "commandbutton.h"
#include "directoryedit.h"
#include "folderdialog.h"
#include "intervalbox.h"
#include "picturepanel.h"
#include "presentation.h"
#include "slideshow.h"
#include "texts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

namespace {

constexpr QSize ButtonSize(87, 36);

} // namespace

MainWindow::MainWindow(Slideshow &show, Presentation &presentation, Commands &commands, QWidget *parent)
    : QMainWindow(parent), m_show(show), m_presentation(presentation), m_commands(commands),
      m_chooseFolder([this](QWidget *owner, const QString &title, const QString &start) {
          return chooseFolderInDialog(owner, title, start, m_presentation.Chinese());
      })
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowIcon(programIcon());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(14);
    setFont(font);

    createToolBars();
    createPanel();
    auto *status = new BaselineLabel(this);
    m_status = status;
    m_status->setObjectName(QStringLiteral("StatusLine"));
    // One height whatever the text: a status bar that grew with a taller
    // fallback font would shrink the panel and make the picture jump.
    m_status->setFixedHeight(status->lineHeight());
    statusBar()->addWidget(m_status, 1);
    statusBar()->setSizeGripEnabled(true);

    // The client area is 661 x 530, centred on the desktop (see showEvent).
    resize(661, 530);
    // Keys that act anywhere in the window, whichever part has the focus.
    for (const CommandRow &row : CommandRows)
        if (row.scope == KeyScope::MainWindow)
            addAction(m_commands.action(row.command));
    connectShow();
}

MainWindow::~MainWindow()
{
    // The box loses the focus as the window goes; its children outlive this
    // part of the window.
    m_cbDir->disconnect(this);
    m_dirEdit->disconnect(this);
}

void MainWindow::addButton(QToolBar *bar, Command command)
{
    auto *button = new CommandButton(m_commands.action(command), bar);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(ButtonSize);
    button->setIconSize(ButtonFaceSize);
    bar->addWidget(button);
    m_buttons[size_t(command)] = button;
}

void MainWindow::createToolBars()
{
    auto *toolBar2 = new QToolBar(QStringLiteral("ToolBar2"), this);
    toolBar2->setObjectName(QStringLiteral("ToolBar2"));
    toolBar2->setMovable(false);
    toolBar2->setMinimumHeight(38);
    toolBar2->setIconSize(ButtonFaceSize);
    addButton(toolBar2, Command::Open);
    toolBar2->addSeparator();
    m_cbDir = new QComboBox(toolBar2);
    m_cbDir->setObjectName(QStringLiteral("cbDir"));
    m_cbDir->setEditable(true);
    m_dirEdit = new DirectoryEdit(m_cbDir);
    m_cbDir->setLineEdit(m_dirEdit);
    m_cbDir->setInsertPolicy(QComboBox::NoInsert);
    m_cbDir->setFixedWidth(450);
    m_cbDir->setFocusPolicy(Qt::ClickFocus);
    m_cbDir->setMaxVisibleItems(16);
    toolBar2->addWidget(m_cbDir);
    toolBar2->addSeparator();
    addButton(toolBar2, Command::Bye);
    addToolBar(Qt::TopToolBarArea, toolBar2);
    addToolBarBreak(Qt::TopToolBarArea);

    auto *toolBar1 = new QToolBar(QStringLiteral("ToolBar1"), this);
    toolBar1->setObjectName(QStringLiteral("ToolBar1"));
    toolBar1->setMovable(false);
    toolBar1->setMinimumHeight(37);
    toolBar1->setIconSize(ButtonFaceSize);
    m_interval = new IntervalBox(toolBar1);
    m_interval->setObjectName(QStringLiteral("edInterval"));
    m_interval->setFixedWidth(73 + 18);
    toolBar1->addWidget(m_interval);
    toolBar1->addSeparator();
    addButton(toolBar1, Command::Play);
    toolBar1->addSeparator();
    addButton(toolBar1, Command::Previous);
    addButton(toolBar1, Command::Next);
    addButton(toolBar1, Command::SubDir);
    toolBar1->addSeparator();
    addButton(toolBar1, Command::Random);
    toolBar1->addSeparator();
    addButton(toolBar1, Command::FullScreen);
    addToolBar(Qt::TopToolBarArea, toolBar1);
}

void MainWindow::createPanel()
{
    m_panel = new PicturePanel(PicturePanel::Edge::Bevelled, MessagePixelSize, this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    // The panel is the window's only tab stop: it holds the focus for the
    // shortcuts, and a click on it (not on the picture) takes it back.
    m_panel->setFocusPolicy(Qt::TabFocus);
    setCentralWidget(m_panel);
    connect(m_panel, &PicturePanel::panelClicked, m_panel, [this] { m_panel->setFocus(Qt::MouseFocusReason); });
    connect(m_panel, &PicturePanel::resized, &m_presentation, &Presentation::setMainFrameSize);
}

CommandButton *MainWindow::button(Command command) const
{
    return m_buttons[size_t(command)];
}

void MainWindow::connectShow()
{
    connect(m_interval, &QSpinBox::valueChanged, &m_show, &Slideshow::setInterval);
    connect(m_dirEdit, &QLineEdit::textEdited, &m_presentation, &Presentation::setDirText);
    connect(m_dirEdit, &QLineEdit::returnPressed, this, &MainWindow::takeTypedDirectory);
    connect(m_cbDir, &QComboBox::activated, this, &MainWindow::takePickedDirectory);

    connect(&m_presentation, &Presentation::languageChanged, this, &MainWindow::retranslate);
    connect(&m_presentation, &Presentation::mainPictureChanged, this, &MainWindow::updatePicture);
    connect(&m_presentation, &Presentation::mainMessageChanged, m_panel, &PicturePanel::setMessage);
    connect(&m_presentation, &Presentation::statusLineChanged, this, &MainWindow::updateStatusLine);
    connect(&m_presentation, &Presentation::dirItemsChanged, this, &MainWindow::updateDirItems);
    connect(&m_presentation, &Presentation::dirTextChanged, this, [this](const QString &text) {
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
    setWindowTitle(text(TextId::MainTitle, chinese));
    m_interval->setToolTips(text(TextId::HintInterval, chinese), text(TextId::HintUpDown, chinese));
    m_cbDir->setToolTip(text(TextId::HintDirectory, chinese));
    for (const CommandRow &row : CommandRows)
        if (CommandButton *button = m_buttons[size_t(row.command)])
            button->setToolTip(text(row.hint, chinese));
}

void MainWindow::updatePicture()
{
    m_panel->setPicture(m_presentation.mainPicture(), m_presentation.mainPictureRect());
}

void MainWindow::updateDirItems()
{
    const QSignalBlocker quiet(m_cbDir);
    const QString text = m_cbDir->currentText();
    m_cbDir->clear();
    m_cbDir->addItems(m_presentation.dirItems());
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

void MainWindow::takeTypedDirectory()
{
    m_presentation.setDirText(m_cbDir->currentText());
    const bool taken = m_presentation.takeDirText();
    m_cbDir->setEditText(m_presentation.dirText());
    m_dirEdit->selectAll();
    // A folder taken, the keys go back to the show; a text refused stays
    // in the box to be typed again.
    if (taken)
        m_panel->setFocus(Qt::OtherFocusReason);
}

void MainWindow::takePickedDirectory(int index)
{
    if (m_dirEdit->finishing())
        return;
    m_presentation.pickDirectory(m_cbDir->itemText(index));
    m_dirEdit->selectAll();
}

void MainWindow::chooseFolder()
{
    const bool wasPlaying = m_show.Playing();
    m_show.setPlaying(false);
    const QString chosen =
        m_chooseFolder(this, text(TextId::ChooseDirectory, m_presentation.Chinese()), m_show.CurDir());
    // The keyboard back, also where no window manager gives it.
    activateWindow();
    if (chosen.isEmpty()) {
        m_show.setPlaying(wasPlaying);
        return;
    }
    m_presentation.chooseDirectory(chosen);
    m_cbDir->setEditText(m_presentation.dirText());
    m_dirEdit->selectAll();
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
        m_presentation.firstShown();
    }
    m_presentation.FitPicture();
    m_panel->setFocus(Qt::ActiveWindowFocusReason);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing the main window ends the program, also while the full-screen
    // window is the one on screen.
    emit closeRequested();
}
