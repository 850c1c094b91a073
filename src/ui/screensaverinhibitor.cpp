#include "screensaverinhibitor.h"

#include "texts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString Interface = QStringLiteral("org.freedesktop.ScreenSaver");

bool serviceAvailable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(Service);
}

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject *parent) : QObject(parent) {}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    // The service also drops our request when we leave the bus; releasing
    // it here keeps that true while the process lives on (tests).
    if (m_cookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
        call << *m_cookie;
        QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
    }
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    if (inhibited == m_wanted)
        return;
    m_wanted = inhibited;
    if (m_wanted)
        inhibit();
    else
        release();
}

void ScreenSaverInhibitor::inhibit()
{
    if (m_cookie || m_pending || !serviceAvailable())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    call << QString::fromLatin1(ProgramName) << QStringLiteral("Playing a slideshow");
    m_pending = true;
    // Asynchronous, so a slow or stuck service never freezes the window.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_pending = false;
        const QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
            return;
        m_cookie = reply.value();
        // The show may have paused while the call was on its way.
        if (!m_wanted)
            release();
    });
}

void ScreenSaverInhibitor::release()
{
    if (!m_cookie)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("UnInhibit"));
    call << *m_cookie;
    m_cookie.reset();
    QDBusConnection::sessionBus().asyncCall(call);
}
