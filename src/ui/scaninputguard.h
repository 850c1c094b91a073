#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QWidget;

// While a scan runs on the window's thread, the windows still handle their
// own events between its steps, but of the user's input only what ends the
// program or leaves full screen acts at once: Bye (its button and its key),
// the windows' close boxes and the key that leaves full screen. The rest of the input would change
// the show under the scan; it is dropped, as a busy program drops clicks.
class ScanInputGuard : public QObject
{
    Q_OBJECT

public:
    // scanning: whether a scan is under way; bye: the Bye command and its
    // button; leaveKey: the key that leaves full screen.
    ScanInputGuard(std::function<bool()> scanning, QAction *bye, QWidget *byeButton, int leaveKey,
                   QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool letThrough(QObject *watched, QEvent *event) const;

    std::function<bool()> m_scanning;
    QPointer<QAction> m_bye;
    QPointer<QWidget> m_byeButton;
    int m_leaveKey;
};
