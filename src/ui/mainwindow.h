#pragma once

#include <QMainWindow>

#include <functional>

class IntervalBox;
class PicturePanel;
class QComboBox;
class QLabel;
class QToolBar;
class QToolButton;
class Slideshow;

// The main window: two tool bars, the black picture panel and the status
// line. It shows the slideshow's state and turns clicks and keys into the
// slideshow's operations; it holds no state of the show itself.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Asks for a directory; returns an empty string when cancelled.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &title, const QString &start)>;

    explicit MainWindow(Slideshow &show, QWidget *parent = nullptr);

    // Tests put a seam here instead of the real folder dialog.
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    PicturePanel *picturePanel() const { return m_panel; }
    QComboBox *directoryBox() const { return m_cbDir; }
    IntervalBox *intervalBox() const { return m_interval; }
    QLabel *statusLabel() const { return m_status; }
    QToolButton *button(const char *name) const;

    // The Escape, Up and Down keys, on release, in either window (the
    // program's KeyUpFilter decides which releases count).
    void FormKeyUp(int key);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createToolBars();
    void createPanel();
    void connectShow();
    void retranslate(bool chinese);
    void updatePlayControls();
    void updatePicture();
    void updateDirItems();
    void updateStatusLine(const QString &text);

    void tbOpenClick();
    void cbDirEnter();

    QToolButton *addButton(QToolBar *bar, const char *name, int face, bool checkable);

    Slideshow &m_show;
    FolderChooser m_chooseFolder;
    bool m_firstShown = false;
    bool m_chinese = false;

    QToolBar *m_toolBar2 = nullptr;
    QToolBar *m_toolBar1 = nullptr;
    QToolButton *m_tbOpen = nullptr;
    QToolButton *m_tbBye = nullptr;
    QToolButton *m_tbPlay = nullptr;
    QToolButton *m_tbPrev = nullptr;
    QToolButton *m_tbNext = nullptr;
    QToolButton *m_tbSubDir = nullptr;
    QToolButton *m_tbRand = nullptr;
    QToolButton *m_tbFullScr = nullptr;
    QComboBox *m_cbDir = nullptr;
    IntervalBox *m_interval = nullptr;
    PicturePanel *m_panel = nullptr;
    QLabel *m_status = nullptr;
};
