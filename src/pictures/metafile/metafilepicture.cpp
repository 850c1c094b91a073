/*
 * Loads an enhanced or placeable Windows metafile into a MetafileDocument and wraps it in a
 * picture that plays its records into images. Loading goes through readMetafile, which picks the
 * reader from the first bytes, and pictureOf, which turns the reader's error or document into a
 * LoadResult. Showing goes in two steps: prepare plays the records at a capped size and stores the
 * image in m_drawn, and draw only looks images up there. The mutex guards the cache alone, so a
 * slow playing never holds it while draw runs.
 */
#include "metafilepicture.h"

#include "bytesource.h"
#include "emfreader.h"
#include "picturelimits.h"
#include "qpaintercanvas.h"
#include "wmfreader.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// The largest side a natural size is given; a frame claiming more is
// scaled down whole, keeping its proportions.
constexpr qreal MaxNaturalSide = 100'000;

// The most pixels one drawing renders; a larger target is drawn from a
// smaller rendering scaled up.
constexpr qint64 MaxRenderPixels = 64'000'000;

} // namespace

MetafilePicture::MetafilePicture(MetafileDocument document)
    : m_document(std::move(document))
{
}

QSize MetafilePicture::naturalSize() const
{
    // Sides are scaled together: 200,000 x 50,000 has its larger side at twice the cap and becomes
    // 100,000 x 25,000.
    QSizeF size = m_document.naturalSize;
    const qreal side = std::max(size.width(), size.height());
    if (side > MaxNaturalSide)
        size *= MaxNaturalSide / side;
    // Each side is at least 1, so even a zero-sized frame gives a usable size.
    return QSize(std::max(1, int(std::lround(size.width()))), std::max(1, int(std::lround(size.height()))));
}

PlayStats MetafilePicture::render(QImage &image, const CancelFlag &cancel) const
{
    // The image is filled first because the records only draw over what is already there.
    image.fill(Qt::white);
    QPainter painter(&image);
    // The canvas maps the document's frame onto the whole image.
    QPainterCanvas canvas(painter, m_document.frame, QRectF(QPointF(0, 0), QSizeF(image.size())));
    MetafilePlayer player(m_document, canvas, cancel);
    player.play();
    return player.stats();
}

QSize metafileRenderSize(QSize pixels)
{
    // The product is taken in 64 bits, since two int sides can overflow an int.
    const qint64 count = qint64(pixels.width()) * pixels.height();
    // Both sides shrink by the square root of the pixel ratio: 16,000 x 8,000 (128 million) scales
    // by about 0.707 to 11,314 x 5,657, about 64 million pixels.
    if (count > MaxRenderPixels)
        pixels = (QSizeF(pixels) * std::sqrt(qreal(MaxRenderPixels) / count)).toSize();
    return pixels;
}

void MetafilePicture::prepare(QSize devicePixels, const CancelFlag &cancel) const
{
    const QSize pixels = metafileRenderSize(devicePixels);
    // An empty size counts as prepared, so nothing is played for it.
    if (pixels.isEmpty() || preparedFor(devicePixels))
        return;
    // A null image means the allocation failed, and nothing is kept.
    QImage image(pixels, QImage::Format_RGB32);
    // A cancelled drawing is half done: it is not kept.
    if (image.isNull() || render(image, cancel).cancelled)
        return;
    // The lock is taken only to store the image, after the playing is done.
    const std::lock_guard lock(m_mutex);
    m_drawn.keep(std::move(image));
}

bool MetafilePicture::preparedFor(QSize devicePixels) const
{
    const QSize pixels = metafileRenderSize(devicePixels);
    const std::lock_guard lock(m_mutex);
    return pixels.isEmpty() || !m_drawn.find(pixels).isNull();
}

void MetafilePicture::draw(QPainter &painter, const QRect &target) const
{
    if (target.isEmpty())
        return;
    // The size is capped the same way as in prepare, so it is the key a prepared image was kept
    // under.
    const QSize pixels = metafileRenderSize(devicePixels(painter, target));
    QImage drawn;
    {
        const std::lock_guard lock(m_mutex);
        drawn = m_drawn.find(pixels);
        if (drawn.isNull())
            drawn = m_drawn.nearest(pixels);
    }
    drawStretched(painter, target, drawn);
}

qint64 metafileDeclaredBytes(QByteArrayView head)
{
    // Anything that is not an enhanced metafile is given to the WMF check, which reports -1 for a
    // head that is not a placeable file.
    return looksLikeEmf(head) ? emfDeclaredBytes(head) : wmfDeclaredBytes(head);
}

namespace {

// Reads either kind from source (at its start), whose first bytes are head.
QString readMetafile(ByteSource &source, QByteArrayView head, qreal screenDpi, MetafileDocument &document,
                     const CancelFlag &cancel)
{
    // A load cancelled before it starts reads nothing.
    if (cancel.cancelled())
        return QStringLiteral("cancelled");
    if (looksLikeEmf(head))
        return readEmf(source, document, cancel);
    if (looksLikePlaceableWmf(head))
        return readPlaceableWmf(source, screenDpi, document, cancel);
    return QStringLiteral("neither an enhanced metafile nor a placeable Windows metafile");
}

LoadResult pictureOf(MetafileDocument document, const QString &error)
{
    // On an error the document is dropped, however far it was read.
    if (!error.isEmpty())
        return LoadResult::failure(error);
    return {std::make_shared<const MetafilePicture>(std::move(document)), {}};
}

} // namespace

LoadResult loadMetafile(const QByteArray &contents, qreal screenDpi, const CancelFlag &cancel)
{
    MetafileDocument document;
    MemoryByteSource source(contents);
    // All of contents serves as the head, since the readers only look at its first bytes.
    const QString error = readMetafile(source, contents, screenDpi, document, cancel);
    // With data set, the player reads the records from memory rather than from a file.
    document.data = contents;
    return pictureOf(std::move(document), error);
}

LoadResult loadMetafileFile(const QString &path, qreal screenDpi, const CancelFlag &cancel)
{
    FileByteSource file(path);
    if (!file.ok())
        return LoadResult::failure(file.error());
    // At most MetafileHeadBytes are read, fewer when the file is shorter.
    QByteArray head(std::min(file.size(), qint64(MetafileHeadBytes)), Qt::Uninitialized);
    if (file.read(head.data(), head.size()) != head.size())
        return LoadResult::failure(file.error().isEmpty() ? QStringLiteral("the file is cut short") : file.error());
    if (!looksLikeEmf(head) && !looksLikePlaceableWmf(head))
        return LoadResult::failure(QStringLiteral("neither an enhanced metafile nor a placeable Windows metafile"));
    // Its header is checked before the rest is read, and a file larger than
    // any metafile we draw is refused unread.
    if (file.size() > MaxMetafileFileBytes)
        return LoadResult::failure(QStringLiteral("the file is larger than any metafile we draw"));
    // A second source is opened so that the reader starts at the start of the file.
    FileByteSource again(path);
    MetafileDocument document;
    const QString error = readMetafile(again, head, screenDpi, document, cancel);
    // With data empty and path set, the records are read from the file again each time the picture
    // is played.
    document.path = path;
    return pictureOf(std::move(document), error);
}
