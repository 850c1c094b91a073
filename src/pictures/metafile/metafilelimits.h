#pragma once

#include <QtGlobal>

// Caps that keep any metafile, however hostile, from making the player run
// for minutes or allocate without bound. Real files stay far below each:
// the busiest file we know has about 400,000 records, the longest polygon
// a few tens of thousands of points.

// A bitmap record larger than this is read only in part as it is played:
// its fields and BITMAPINFO; its pixels are read from the file as they are
// decoded.
constexpr qint64 BigRecordBytes = qint64(1) << 20;

// Records walked at load; a file with more is refused.
constexpr qsizetype MaxMetafileRecords = 4'000'000;

// Under AddressSanitizer (the fuzz targets, the tests' second build) every
// allocation, copy and fill costs several times what it costs here, Qt's
// too, through the sanitizer's own memory functions.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 BuildSlowdown = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 BuildSlowdown = 5;
#else
constexpr qint64 BuildSlowdown = 1;
#endif
#else
constexpr qint64 BuildSlowdown = 1;
#endif

// What drawing one metafile may cost, in estimated nanoseconds of
// processor time (see DrawingBudget): half a second here, where the
// slowest real file we know takes 70 ms at 1920 x 1080, and as much less as
// a sanitized build is slower, so that a fuzzed drawing stays within the
// fuzzer's time limit as the program's drawing does within a second. Past
// it the rest of the file is not drawn.
constexpr qint64 ProgramDrawingCostPerPlay = 500'000'000;
constexpr qint64 MaxDrawingCostPerPlay = ProgramDrawingCostPerPlay / BuildSlowdown;

// What decoding a bitmap costs, whatever size it is kept at: each of its
// pixels, and each byte of its data read (a file's holes are filled with
// zeros by the system as they are read, at about 3 ns a byte here).
constexpr double BitmapPixelCost = 1;
constexpr double BitmapByteCost = 3;

// What walking one record costs, before it draws anything.
constexpr qint64 RecordCost = 250;

// Points in one drawing record; a longer list makes the record skipped.
constexpr qint64 MaxPointsPerRecord = 1'000'000;

// Points drawn in one playing of the file, all records together; past it
// the rest of the file is not drawn.
constexpr qint64 MaxPointsPerPlay = 20'000'000;

// Pixels of one bitmap inside a metafile (share of the file picture cap),
// and of all bitmaps decoded in one playing.
constexpr qint64 MaxMetafileBitmapPixels = 64'000'000;
constexpr qint64 MaxBitmapPixelsPerPlay = 256'000'000;

// Characters drawn in one playing.
constexpr qint64 MaxCharactersPerPlay = 4'000'000;

// Depth of the SaveDC stack; Windows itself refuses deeper nesting long
// before memory would matter.
constexpr int MaxSaveDepth = 4096;

// Objects a file may create at once (EMF handles, WMF table slots).
constexpr quint32 MaxObjectHandles = 65'536;

// A pen no wider than this many times the picture's larger side: a wider
// stroke covers the same pixels and costs the stroker much more.
constexpr qreal MaxPenWidthPerPictureSide = 4.0;

// Coordinates, in device units, that stand for "everywhere" in clip
// regions: far past any drawing, still exact in QRegion's integers.
constexpr qreal MaxDrawingCoordinate = 1 << 21;

// Region rectangles are integers: their edges are kept within this many
// device units of the origin (at the region's finer scale, see
// ClipRegion), where widths and sums of edges still fit an int.
constexpr qint32 MaxRegionCoordinate = 1 << 25;

// Dashes in one stroke; a pattern that would repeat more often along the
// line is drawn solid (from afar a fine dash pattern looks solid anyway).
constexpr qreal MaxDashesPerStroke = 20'000;

// Text taller than this many times the picture's height is not drawn.
constexpr qreal MaxTextHeightPerPictureHeight = 8.0;
