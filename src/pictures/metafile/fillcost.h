#pragma once

#include <QList>
#include <QPolygonF>
#include <QRect>

#include <vector>

// What the rasteriser does to fill a shape, row by row of the target, from
// its outline in target pixels. An antialiased fill sorts every row's
// cells into a list, one by one: a row that many edges cross (a polygon of
// thousands of points scattered over the picture) costs the square of its
// cells. Without antialiasing a row costs its crossings, sorted. Neither
// counts the area filled, which depends on the brush.
class FillCost
{
public:
    FillCost(const QList<QPolygonF> &outline, const QRect &target);

    // Estimated nanoseconds for the rows from first to last, inclusive,
    // counted from the target's top.
    double antialiased(int first, int last) const;
    double plain(int first, int last) const;
    // The most edges any of the rows crosses.
    double crossings(int first, int last) const;
    // The cells the antialiasing rasteriser makes in the rows.
    double cells(int first, int last) const;
    int rows() const { return m_rows; }

private:
    // Rows the outline does not reach cost only their own passing; the
    // others are counted from m_first on, so that a small shape costs its
    // own rows to estimate, not the target's.
    double rowCost(const std::vector<double> &perRow, int first, int last) const;

    int m_rows = 0;
    int m_first = 0;
    std::vector<double> m_antialiased; // per row, from m_first
    std::vector<double> m_plain;
    std::vector<double> m_crossings;
    std::vector<double> m_cells;
};
