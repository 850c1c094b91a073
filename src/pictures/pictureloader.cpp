#include "pictureloader.h"

#include "filedescriptor.h"
#include "dibdecoder.h"
#include "jpegdecoder.h"
#include "jpegpicture.h"
#include "metafile/metafilepicture.h"
#include "picturelimits.h"
#include "rasterpicture.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Extension
{
    QLatin1String name;
    PictureKind kind;
};

constexpr Extension Extensions[] = {
    {QLatin1String("jpg"), PictureKind::Jpeg},
    {QLatin1String("jpeg"), PictureKind::Jpeg},
    {QLatin1String("bmp"), PictureKind::Bitmap},
    {QLatin1String("emf"), PictureKind::Metafile},
    {QLatin1String("wmf"), PictureKind::Metafile},
};

// Reads the whole file into contents; returns why not, or an empty string.
// The open does not wait on a FIFO or a device (O_NONBLOCK), and only a
// regular file is read at all.
QString readWholeFile(const QString &path, QByteArray &contents)
{
    const QByteArray name = QFile::encodeName(path);
    const FileDescriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return QStringLiteral("cannot open the file: %1").arg(qt_error_string(errno));
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return QStringLiteral("cannot read the file: %1").arg(qt_error_string(errno));
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("not a regular file");
    if (status.st_size > MaxPictureFileBytes)
        return QStringLiteral("the file is larger than any picture we load");

    try {
        contents.resize(qsizetype(status.st_size));
    } catch (const std::bad_alloc &) {
        return QStringLiteral("not enough memory to read the file");
    }
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::read(file.get(), contents.data() + done, size_t(contents.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QStringLiteral("cannot read the file: %1").arg(qt_error_string(errno));
        if (n == 0)
            break; // the file shrank since fstat: take what is there
        done += n;
    }
    contents.truncate(done);
    return {};
}

} // namespace

PictureKind pictureKindForName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < fileName.lastIndexOf(QLatin1Char('/')))
        return PictureKind::Unknown;
    const QStringView extension = QStringView(fileName).sliced(dot + 1);
    for (const Extension &known : Extensions) {
        if (extension.compare(known.name, Qt::CaseInsensitive) == 0)
            return known.kind;
    }
    return PictureKind::Unknown;
}

LoadResult loadPictureFile(const QString &path, QSize largestFrame, const CancelFlag &cancel)
{
    const PictureKind kind = pictureKindForName(path);
    if (kind == PictureKind::Unknown)
        return LoadResult::failure(QStringLiteral("the extension names no picture format we read"));
    // A photo is read as it is decoded, at the scale the frame needs.
    if (kind == PictureKind::Jpeg)
        return JpegPicture::load(path, largestFrame);

    QByteArray contents;
    const QString readError = readWholeFile(path, contents);
    if (!readError.isEmpty())
        return LoadResult::failure(readError);
    if (kind == PictureKind::Metafile)
        return loadMetafile(contents, 96, cancel);

    const DecodeResult decoded = decodeBmpFile(contents);
    if (!decoded.ok())
        return LoadResult::failure(decoded.error);
    return {std::make_shared<const RasterPicture>(decoded.image), {}};
}
