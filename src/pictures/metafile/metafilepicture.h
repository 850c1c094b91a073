#pragma once

#include "metafiledocument.h"
#include "metafileplayer.h"
#include "picture.h"

#include <QImage>

// A metafile held as its checked records. It stays vector: draw() plays
// the records at the size asked for, and keeps that result so that a
// repaint at the same size does not play them again.
class MetafilePicture : public Picture
{
public:
    explicit MetafilePicture(MetafileDocument document);

    QSize naturalSize() const override;
    void draw(QPainter &painter, const QRect &target) const override;
    void prepare(QSize devicePixels, const CancelFlag &cancel) const override;

    // Plays the whole picture into image, on white, filling it.
    PlayStats render(QImage &image) const;

    const MetafileDocument &document() const { return m_document; }

private:
    MetafileDocument m_document;

    // The drawing at the last size: touched by one thread at a time (a
    // prefetch worker, then the window).
    mutable QImage m_drawn;

    const QImage &drawnAt(QSize devicePixels) const;
};

// Loads a metafile of either kind from its bytes: an enhanced metafile
// when the header says so, otherwise a placeable Windows metafile, whose
// natural size is taken at screenDpi pixels per inch. Anything else fails.
LoadResult loadMetafile(const QByteArray &contents, qreal screenDpi = 96,
                        const CancelFlag &cancel = CancelFlag::never());
