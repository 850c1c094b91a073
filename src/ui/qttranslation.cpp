#include "qttranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstring>

namespace {

struct Amendment
{
    const char *context;
    const char *english;
    const char *chinese;
};

constexpr Amendment AmendedTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "%1 File", "%1 文件"},
    {"QShortcut", "Left", "左箭头"},
    {"QShortcut", "Right", "右箭头"},
    {"QShortcut", "Up", "上箭头"},
    {"QShortcut", "Down", "下箭头"},
};

} // namespace

QString QtTranslation::Amendments::translate(const char *context, const char *sourceText, const char *,
                                             int) const
{
    if (!context || !sourceText)
        return QString();
    for (const Amendment &row : AmendedTexts)
        if (std::strcmp(row.context, context) == 0 && std::strcmp(row.english, sourceText) == 0)
            return QString::fromUtf8(row.chinese);
    return QString();
}

QtTranslation::~QtTranslation()
{
    apply(false);
}

void QtTranslation::apply(bool chinese)
{
    if (chinese == m_installed)
        return;
    if (!chinese) {
        QCoreApplication::removeTranslator(&m_amendments);
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
        return;
    }
    // Qt's translations folder: the system's, or the portable folder's own
    // (its qt.conf names the folder's prefix). Without the file Qt's texts
    // stay English, but for the amendments.
    if (m_translator.isEmpty())
        (void)m_translator.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!m_translator.isEmpty())
        QCoreApplication::installTranslator(&m_translator);
    // Installed last, asked first.
    m_installed = QCoreApplication::installTranslator(&m_amendments);
}
