#include "application.h"

#include "errorreport.h"
#include "texts.h"

#include <QPalette>
#include <QToolTip>

#include <exception>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QString::fromLatin1(ProgramName));
    setApplicationVersion(QStringLiteral(VISTREL_VERSION));

    // Tooltips of the whole application on aqua.
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, QColor(0, 255, 255));
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        showErrorReport(activeWindow(), QString::fromLocal8Bit(error.what()));
    } catch (...) {
        showErrorReport(activeWindow(), QString());
    }
    return false;
}
