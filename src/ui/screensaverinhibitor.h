#pragma once

#include <QObject>
#include <QString>

#include <optional>

// Holds off the desktop's screen saver and display blanking while asked to,
// through the freedesktop screen-saver service on the session bus. Where no
// such service runs, asking does nothing and nothing fails.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT

public:
    explicit ScreenSaverInhibitor(QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool inhibited);
    bool inhibited() const { return m_wanted; }
    // Whether the service has granted the hold.
    bool holding() const { return m_cookie.has_value(); }

private:
    void inhibit();
    void release();

    bool m_wanted = false;
    bool m_pending = false;          // an Inhibit call is on its way
    std::optional<quint32> m_cookie; // what the service gave us to release it
};
