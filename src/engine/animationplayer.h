#pragma once

#include "picturesource.h"

#include <QObject>
#include <QTimer>

// Plays the frames of the animation on show: each frame stays its own
// time, and the next is made ready meanwhile, so it shows when both its
// time has come and it is ready. A still picture, or none, plays nothing.
// The show's own timer still decides when the next picture comes.
class AnimationPlayer : public QObject
{
    Q_OBJECT

public:
    explicit AnimationPlayer(PictureSource &pictures, QObject *parent = nullptr);

    // The picture on show and its place (logical pixels; empty while not
    // known). Another picture stops the one before; the same picture at
    // another place goes on, its next frames at the new size.
    void play(const PicturePtr &picture, QSize place);

signals:
    // picture shows another frame: the views showing it draw again.
    void frameShown(const PicturePtr &picture);

private:
    void askNext();
    void nextReady(quint64 round, bool prepared);
    void frameDue();
    void showNext();

    PictureSource &m_pictures;
    PicturePtr m_picture; // the animation on show, or null
    QSize m_place;
    QTimer m_timer;
    quint64 m_round = 0; // which animation a ready frame belongs to
    bool m_asking = false;
    bool m_nextReady = false;
    bool m_due = false;
    bool m_ended = false;
};
