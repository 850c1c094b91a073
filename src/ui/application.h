#pragma once

#include <QApplication>

// The application object: an exception that leaves an event handler is
// shown in the application's error report, and the program goes on.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
