#pragma once

#include <QRect>
#include <QSize>

// Where a picture of natural size w x h goes in a frame of W x H: at natural
// size and centred when it fits, otherwise shrunk to fit with its proportions
// kept and centred along the other axis. Never enlarged. The ratios are
// rounded to double, the rest is worked in extended precision and
// truncated at the end, so a picture may sit one pixel off the exact centre
// (a 16:9 picture in an 800 x 600 frame starts at row 74, not 75). Never
// fails, whatever the sizes: a zero height gives an infinite or undefined
// ratio, and such a picture fills the frame.
QRect placePicture(int w, int h, int W, int H);
inline QRect placePicture(QSize picture, QSize frame)
{
    return placePicture(picture.width(), picture.height(), frame.width(), frame.height());
}
