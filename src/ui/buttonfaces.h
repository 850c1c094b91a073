#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

// The tool buttons' faces and the program's emblem, painted in code so that
// they stay sharp at every device pixel ratio.

// Face indices, in the order of the tool bars; the Play button shows
// FacePlaying or FacePaused.
enum ButtonFace : int {
    FaceOpen,
    FaceBye,
    FacePrev,
    FaceNext,
    FaceSubDir,
    FaceRand,
    FaceFullScr,
    FacePlaying,
    FacePaused,
    ButtonFaceCount
};

enum class FaceStyle { Normal, Hot, Disabled };

// A face's size in logical pixels; the buttons are 87 x 36.
inline constexpr QSize ButtonFaceSize(80, 30);

// The lettering of a face. The disabled set names the command rather than
// its state ("Recursive", "Play/Pause"). An index out of range gives "".
QString buttonFaceLabel(int index, FaceStyle style, bool chinese);

// Draws face index into target, scaled from ButtonFaceSize. Nothing is
// drawn for an index out of range.
void drawButtonFace(QPainter *painter, const QRectF &target, int index, FaceStyle style,
                    bool chinese);

// The face at ButtonFaceSize, with devicePixelRatio device pixels per
// logical pixel. A null pixmap for an index out of range.
QPixmap paintButtonFace(int index, FaceStyle style, bool chinese, qreal devicePixelRatio);

// A face as an icon: Normal mode shows the normal face, Active (a flat
// button under the mouse) the hot face, Disabled the grey one. Pixmaps are
// painted on demand at the size and ratio asked for, and kept.
QIcon buttonFaceIcon(int index, bool chinese);

// The emblem: a picture on a slide with a play badge, in a rounded square.
// resources/vistrel.svg is the same drawing.
void drawEmblem(QPainter *painter, const QRectF &target);
QPixmap paintEmblem(int size, qreal devicePixelRatio = 1.0);
QIcon programIcon();
