#pragma once

#include "metafiledocument.h"
#include "recorddata.h"

#include <QByteArray>
#include <QString>

#include <memory>

class ByteSource;

// The records of a metafile, one after another, as its reader checked them
// and its player plays them: from the bytes in memory, or from its file,
// read as they are played, so that a large file never sits in memory
// whole. A bitmap record larger than a megabyte is read only in part: its
// fields and BITMAPINFO; its pixels stay in the file (see RecordData's
// part on file) and are read as they are decoded.
class MetafileRecords
{
public:
    // Walks source, which stands at the first record, up to end (bytes
    // from the source's start).
    MetafileRecords(MetafileFormat format, ByteSource &source, qint64 end);
    // Walks a document's records: its bytes, or its file opened anew.
    explicit MetafileRecords(const MetafileDocument &document);
    ~MetafileRecords();

    // The next record: its type (EMF record type, or WMF function) and its
    // bytes (only its size where bodies are skipped). False at the end
    // record, at the end of the data, or at a record that does not fit, in
    // which case error() says why.
    bool next(quint32 &type, RecordData &record);
    // The same, the record's bytes skipped: only its type and size.
    bool skip(quint32 &type, qint64 &size);

    const QString &error() const { return m_error; }
    // Whether the walk stopped at the end record.
    bool endRecordMet() const { return m_endMet; }
    // The records walked so far.
    qsizetype count() const { return m_count; }

private:
    bool header(quint32 &type, qint64 &size);

    MetafileFormat m_format;
    std::unique_ptr<ByteSource> m_owned;
    ByteSource *m_source;
    qint64 m_end;
    QByteArrayView m_memory; // the bytes of a metafile in memory, read in place
    QString m_path;          // the file of one read as it is played
    QByteArray m_buffer;     // the record read last, from the file
    RecordData::FilePart m_part;
    QString m_error;
    qsizetype m_count = 0;
    bool m_endMet = false;
};
