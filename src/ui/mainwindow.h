#pragma once

#include "commands.h"

#include <QMainWindow>

#include <functional>

class CommandButton;
class DirectoryEdit;
class IntervalBox;
class PicturePanel;
class Presentation;
class QComboBox;
class QLabel;
class QToolBar;
class Slideshow;

// The main window: two tool bars, the black picture panel and the status
// line. It shows the main view of the presentation and turns clicks and
// keys into the show's and the presentation's operations; it holds no state
// of the show itself. Its buttons are the commands' (see Commands).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Asks for a directory; returns an empty string when cancelled.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &title, const QString &start)>;

    static constexpr int MessagePixelSize = 33;

    MainWindow(Slideshow &show, Presentation &presentation, Commands &commands, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Tests put a seam here instead of the real folder dialog.
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    PicturePanel *picturePanel() const { return m_panel; }
    QComboBox *directoryBox() const { return m_cbDir; }
    IntervalBox *intervalBox() const { return m_interval; }
    QLabel *statusLabel() const { return m_status; }
    // The command's button; nullptr for a command without one.
    CommandButton *button(Command command) const;

    // The Open command: the folder dialog, with the show paused while it is
    // open and playing again if it is cancelled.
    void chooseFolder();

signals:
    // The window was closed (Bye, its close box): the program ends.
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createToolBars();
    void createPanel();
    void connectShow();
    void retranslate(bool chinese);
    void updatePicture();
    void updateDirItems();
    void updateStatusLine(const QString &text);

    // Enter in the directory box, and an entry picked from its list.
    void takeTypedDirectory();
    void takePickedDirectory(int index);

    void addButton(QToolBar *bar, Command command);

    Slideshow &m_show;
    Presentation &m_presentation;
    Commands &m_commands;
    FolderChooser m_chooseFolder;
    bool m_firstShown = false;

    std::array<CommandButton *, size_t(Command::Count)> m_buttons{};
    QComboBox *m_cbDir = nullptr;
    DirectoryEdit *m_dirEdit = nullptr;
    IntervalBox *m_interval = nullptr;
    PicturePanel *m_panel = nullptr;
    QLabel *m_status = nullptr;
};
