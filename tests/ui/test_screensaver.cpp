// The screen-saver hold: asked for while playing full screen, given back on
// pause, and harmless where no screen-saver service runs. A fake service on
// a private session bus (dbus-run-session) stands in for the desktop's.

#include "screensaverinhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QtTest>

class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList calls;
    quint32 nextCookie = 41;

public slots:
    quint32 Inhibit(const QString &application, const QString &reason)
    {
        calls << "Inhibit " + application + ": " + reason;
        return ++nextCookie;
    }
    void UnInhibit(quint32 cookie) { calls << "UnInhibit " + QString::number(cookie); }
};

class TestScreenSaver : public QObject
{
    Q_OBJECT

private slots:
    void withoutServiceNothingFails();
    void holdsAndReleases();
};

void TestScreenSaver::withoutServiceNothingFails()
{
    ScreenSaverInhibitor inhibitor;
    inhibitor.setInhibited(true);
    QVERIFY(inhibitor.inhibited());
    inhibitor.setInhibited(false);
    QVERIFY(!inhibitor.inhibited());
}

void TestScreenSaver::holdsAndReleases()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no session bus (run under dbus-run-session)");
    FakeScreenSaver service;
    QVERIFY(bus.registerObject("/org/freedesktop/ScreenSaver", &service, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.ScreenSaver"));

    {
        ScreenSaverInhibitor inhibitor;
        inhibitor.setInhibited(true);
        inhibitor.setInhibited(true);
        QTRY_VERIFY(inhibitor.holding());
        QCOMPARE(service.calls, QStringList{"Inhibit Vistrel: Playing a slideshow"});
        inhibitor.setInhibited(false);
        QTRY_COMPARE(service.calls.size(), 2);
        QCOMPARE(service.calls.last(), QStringLiteral("UnInhibit 42"));

        // Paused again before the service answered: the hold is given back at once.
        inhibitor.setInhibited(true);
        inhibitor.setInhibited(false);
        QTRY_COMPARE(service.calls.size(), 4);
        QCOMPARE(service.calls.last(), QStringLiteral("UnInhibit 43"));

        inhibitor.setInhibited(true);
        QTRY_VERIFY(inhibitor.holding());
        QCOMPARE(service.calls.size(), 5);
    }
    // Released when the inhibitor goes.
    QTRY_COMPARE(service.calls.size(), 6);
    QCOMPARE(service.calls.last(), QStringLiteral("UnInhibit 44"));
    bus.unregisterService("org.freedesktop.ScreenSaver");
}

QTEST_GUILESS_MAIN(TestScreenSaver)
#include "test_screensaver.moc"
