#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

QtTranslation::~QtTranslation()
{
    apply(false);
}

void QtTranslation::apply(bool chinese)
{
    if (chinese == m_installed)
        return;
    if (!chinese) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
        return;
    }
    // Qt's translations folder: the system's, or the portable folder's own
    // (its qt.conf names the folder's prefix). Without the file Qt's texts
    // stay English.
    if (m_translator.isEmpty()
        && !m_translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return;
    m_installed = QCoreApplication::installTranslator(&m_translator);
}
