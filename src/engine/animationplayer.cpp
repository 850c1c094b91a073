#include "animationplayer.h"

#include <QPointer>

AnimationPlayer::AnimationPlayer(PictureSource &pictures, QObject *parent) : QObject(parent), m_pictures(pictures)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &AnimationPlayer::frameDue);
}

void AnimationPlayer::play(const PicturePtr &picture, QSize place)
{
    const PicturePtr animation = picture && picture->animates() ? picture : nullptr;
    if (animation == m_picture) {
        m_place = place;
        // A place known only now starts the frames.
        if (m_picture && !m_asking && !m_nextReady && !m_ended && !m_timer.isActive())
            askNext();
        return;
    }
    m_timer.stop();
    ++m_round;
    m_picture = animation;
    m_place = place;
    m_asking = false;
    m_nextReady = false;
    m_ended = false;
    // The first frame shows as soon as it is ready.
    m_due = true;
    if (m_picture)
        askNext();
}

void AnimationPlayer::askNext()
{
    if (m_place.isEmpty())
        return;
    m_asking = true;
    m_pictures.prepareNextFrame(m_picture, m_place,
                                [player = QPointer<AnimationPlayer>(this), round = m_round](bool prepared) {
                                    if (player)
                                        player->nextReady(round, prepared);
                                });
}

void AnimationPlayer::nextReady(quint64 round, bool prepared)
{
    if (round != m_round)
        return;
    m_asking = false;
    if (!prepared) {
        // Ended, or broken: the frame on show stays.
        m_ended = true;
        return;
    }
    m_nextReady = true;
    if (m_due)
        showNext();
}

void AnimationPlayer::frameDue()
{
    m_due = true;
    if (m_nextReady)
        showNext();
}

void AnimationPlayer::showNext()
{
    m_picture->showNextFrame();
    m_nextReady = false;
    m_due = false;
    emit frameShown(m_picture);
    m_timer.start(qMax(1, m_picture->frameDuration()));
    askNext();
}
