#include "folderdialog.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

namespace {

// The dialog's list, with the modification dates written in Chinese.
class ChineseDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        constexpr int DateColumn = 3;
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || index.column() != DateColumn || !files)
            return QIdentityProxyModel::data(index, role);
        return m_locale.toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
    }

private:
    const QLocale m_locale{QLocale::Chinese, QLocale::China};
};

} // namespace

QString chooseFolderInDialog(QWidget *parent, const QString &title, const QString &start, bool chinese)
{
    QFileDialog dialog(parent, title, start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (chinese)
        dialog.setProxyModel(new ChineseDates(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}
