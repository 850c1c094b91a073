#pragma once

#include "emfplushost.h"
#include "emfplusobjects.h"
#include "emfplusstate.h"
#include "gdicanvas.h"
#include "gdiobjects.h"

#include <QFont>
#include <QPolygonF>
#include <QRawFont>
#include <QTransform>

#include <optional>

class RecordData;

// Plays the EMF+ records a metafile carries in its EMR_COMMENT records,
// on the canvas of the metafile's player and within the same caps (see
// EmfPlusHost). The
// record decoder (emfplusrecords.cpp) reads each record's fields and calls
// the operations below, which take world units and GDI+'s own terms.
class EmfPlusPlayer
{
public:
    // dualFromEmfPlus: a dual file is drawn from these records (else they
    // are left alone once the header says the file is dual).
    EmfPlusPlayer(EmfPlusHost &host, bool dualFromEmfPlus);

    // The EMF+ records of one comment. True when the EMF records that
    // follow, up to the next EMF+ record, are to be drawn too: the last of
    // them is GetDC, or a dual file's text among them names glyphs of a
    // font whose glyph order is not known, which its EMF records may carry
    // as characters.
    bool play(QByteArrayView records);

    // After the EMF+ header: whether the file is dual (its EMF records
    // draw the same picture on their own).
    bool started() const { return m_started; }
    bool dual() const { return m_dual; }

    // --- for the record decoder ---
    EmfPlusState &state() { return m_state; }
    void skipRecord();
    void unsupportedRecord();
    bool takePoints(qint64 count);
    void start(bool dual, qreal dpiX, qreal dpiY, bool videoDisplay);
    void finish() { m_finished = true; }

    // Objects.
    void addObject(quint16 flags, QByteArrayView data);
    template<typename T>
    const T *object(quint32 index)
    {
        const EmfPlusObject *found = m_objects.at(index);
        const T *typed = found ? std::get_if<T>(found) : nullptr;
        if (!typed)
            skipRecord();
        return typed;
    }
    // A string format, or null (the default format) for an index naming none.
    const EmfPlusStringFormat *format(quint32 index) const
    {
        const EmfPlusObject *found = m_objects.at(index);
        return found ? std::get_if<EmfPlusStringFormat>(found) : nullptr;
    }
    // The brush a record names: an ARGB colour when solid is set, else an
    // object index; null (the record skipped) for an index naming none.
    const EmfPlusBrush *brush(bool solid, quint32 value);

    // State.
    QTransform toDevice() const;
    void setPageTransform(quint32 unit, qreal scale);
    void multiplyWorld(const QTransform &transform, bool append);
    void save(quint32 index);
    void restore(quint32 index);
    void beginContainer(const QRectF &destination, const QRectF &source, quint32 unit, quint32 index);
    void beginContainer(quint32 index);
    void endContainer(quint32 index);
    // Clips: world-space areas combined by CombineMode (replace,
    // intersect, union, xor, exclude, complement).
    void setClip(const QPainterPath &world, quint32 mode);
    void setClip(const EmfPlusRegion &region, quint32 mode);
    void resetClip();
    void offsetClip(const QPointF &world);

    // Drawing.
    void clear(const QColor &colour);
    void fillPath(const QPainterPath &world, const EmfPlusBrush &brush);
    void drawPath(const QPainterPath &world, const EmfPlusPen &pen);
    // The source rectangle of image (in sourceUnit) onto the parallelogram
    // of its upper-left, upper-right and lower-left corners.
    void drawImage(const EmfPlusImage &image, const QRectF &source, quint32 sourceUnit, const QPolygonF &destination);
    void drawString(const QString &text, const EmfPlusFont &font, const EmfPlusBrush &brush, const QRectF &layout,
                    const EmfPlusStringFormat *format);
    // Glyphs (or characters, with lookup) each at its own position.
    void drawDriverString(const QList<quint32> &glyphs, const QPolygonF &positions, const EmfPlusFont &font,
                          const EmfPlusBrush &brush, quint32 options, const QTransform &transform);

private:
    // A text record's font measured on the device: the world-to-device map,
    // the scales along and across the baseline, the em in world units and in
    // device pixels, the GDI font and the fonts drawn with, and how many
    // world units a pixel of the reference font is.
    struct TextSetup
    {
        QTransform device;
        qreal alongX = 0;
        qreal alongY = 0;
        qreal em = 0;
        qreal emDevice = 0;
        GdiFont gdi;
        QFont font;
        QRawFont raw;
        qreal reference = 100;
        qreal k = 0;

        // A run of this font in colour: size, slant and decorations set,
        // its text, glyphs and place left to the caller.
        TextRun run(const QColor &colour) const;
    };
    // Nothing when the text is too small or too tall to be drawn.
    std::optional<TextSetup> textSetup(const EmfPlusFont &font);

    bool prepare();
    CanvasBrush canvasBrush(const EmfPlusBrush &brush, const QTransform &toDevice) const;
    // A length in unit (a font's size, a pen's width) as world units.
    qreal worldLength(qreal length, quint32 unit) const;
    void combineClip(const QPainterPath &device, quint32 mode);
    void strokeCaps(const QPainterPath &device, const EmfPlusPen &pen, qreal width, const CanvasPen &canvasPen);
    QImage imagePixels(const EmfPlusImage &image, const QSizeF &deviceSize);

    EmfPlusHost &m_host;
    EmfPlusState m_state;
    EmfPlusStack m_stack;
    EmfPlusObjectTable m_objects;
    EmfPlusParseContext m_context;
    bool m_started = false;
    bool m_finished = false;
    bool m_textLeftOut = false; // in the comment being played
    bool m_dual = false;
    bool m_dualFromEmfPlus = true;
    qreal m_dpiX = 96, m_dpiY = 96;
    bool m_videoDisplay = true;
};

// One EMF+ record: its type, flags and data (the 12-byte header left out).
void playEmfPlusRecord(EmfPlusPlayer &player, quint16 type, quint16 flags, const RecordData &data);
