#pragma once

#include "metafiledocument.h"
#include "metafileplayer.h"
#include "picture.h"
#include "scaledcache.h"

#include <QImage>

#include <mutex>

// A metafile held as its checked records. It stays vector: prepare plays
// the records at the size the picture is shown at, on a worker, and keeps
// the drawing for the last two sizes; draw puts the drawing down, and
// scales the nearest one it has while a new size is being played.
class MetafilePicture : public Picture
{
public:
    explicit MetafilePicture(MetafileDocument document);

    QSize naturalSize() const override;
    void draw(QPainter &painter, const QRect &target) const override;
    void prepare(QSize devicePixels, const CancelFlag &cancel) const override;
    bool preparedFor(QSize devicePixels) const override;

    // Plays the whole picture into image, on white, filling it; a cancelled
    // playing stops where it was (the stats say so).
    PlayStats render(QImage &image, const CancelFlag &cancel = CancelFlag::never()) const;

    const MetafileDocument &document() const { return m_document; }

private:
    MetafileDocument m_document;

    mutable std::mutex m_mutex;
    mutable ScaledCache m_drawn;
};

// The size a metafile is played at for a target of devicePixels: a target
// larger than any drawing we make is drawn from a smaller one scaled up.
QSize metafileRenderSize(QSize devicePixels);

// Loads a metafile of either kind from its bytes: an enhanced metafile
// when the header says so, otherwise a placeable Windows metafile, whose
// natural size is taken at screenDpi pixels per inch. Anything else fails,
// and so does a cancelled load.
LoadResult loadMetafile(const QByteArray &contents, qreal screenDpi = 96,
                        const CancelFlag &cancel = CancelFlag::never());
// The same from a file, which is read as the picture is played rather than
// held in memory: a large file costs what its records need at a time.
LoadResult loadMetafileFile(const QString &path, qreal screenDpi = 96,
                            const CancelFlag &cancel = CancelFlag::never());

// The first bytes of a file that tell whether it is a metafile we read.
constexpr qsizetype MetafileHeadBytes = 88;

// The size of the whole file that the header at the start of head gives
// (head: the file's first MetafileHeadBytes bytes, or all of a shorter
// file), or -1 when head begins neither an enhanced metafile nor a
// placeable Windows metafile with a right checksum. Many real files state
// a size a little off (padding, files cut from spool files, writers that
// count the placeable header or not): the records decide what is read.
qint64 metafileDeclaredBytes(QByteArrayView head);
