#pragma once

#include <QList>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>

// Geometry cut down to an area around what can be seen. The rasteriser's
// work grows with the extent of a shape, not with the part of it that lands
// on the target: one polygon with corners near 2^31 keeps it busy for
// minutes. Cut to the target and a margin, no shape costs more than one the
// size of the target. Curves are flattened first, in the area's units, at
// the flatness Qt draws them with.

// True when reach, or every control point of path, lies inside area (false
// for coordinates that are not numbers).
bool insideArea(const QRectF &reach, const QRectF &area);
bool insideArea(const QPainterPath &path, const QRectF &area);

// What path fills inside area, as closed polygons with path's fill rule.
// Each figure is cut by the area's four edges in turn (Sutherland-Hodgman),
// which keeps the winding number of every point inside area: both fill
// rules fill there exactly as before, and nothing is filled outside area.
// Figures with a coordinate that is not finite are left out.
QPainterPath clipFilledPath(const QPainterPath &path, const QRectF &area);

// The outline (closed polygons) cut into horizontal bands, of firstBand
// up to lastBand, band k lying between bandEdges[k] and bandEdges[k + 1]
// (ascending): each band's part fills, with rule, exactly what the outline
// fills between those two lines, and nothing outside them. Each edge is cut
// where it crosses the bands' lines, and what lies outside a band is left
// to the band's lines, which add nothing to what is filled: one pass over
// the outline for all the bands asked for.
QList<QPainterPath> cutIntoBands(const QList<QPolygonF> &outline, Qt::FillRule rule, const QList<qreal> &bandEdges,
                                 qsizetype firstBand, qsizetype lastBand);

// The lines of path inside area. A figure wholly inside is kept as it is
// (curves, closing join); the others are cut into open pieces (each
// segment clipped on its own, Liang-Barsky). A piece's cut ends lie on the
// area's edges, so the caller's area must reach past the visible part by
// more than a pen's caps and joins do; a dash pattern starts again on each
// piece.
QPainterPath clipStrokedPath(const QPainterPath &path, const QRectF &area);
