// The animation player: a frame shows when its time has come and it is
// ready, whichever is later; another picture stops the one before; an
// animation ends on its last frame; a still picture plays nothing.

#include "animationplayer.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// An animation whose frames are counted: each stays `duration` ms.
class CountedFrames : public Picture
{
public:
    explicit CountedFrames(int duration) : m_duration(duration) {}
    QSize naturalSize() const override { return {10, 10}; }
    void draw(QPainter &, const QRect &) const override {}
    bool animates() const override { return true; }
    int frameDuration() const override { return m_duration; }
    void showNextFrame() const override { ++shown; }

    mutable int shown = 0;

private:
    int m_duration;
};

class StillPicture : public Picture
{
public:
    QSize naturalSize() const override { return {10, 10}; }
    void draw(QPainter &, const QRect &) const override {}
};

// Frames are made ready when the test says.
class FrameSourceByHand : public PictureSource
{
public:
    void request(const QString &, QSize, Arrival) override {}
    void withdraw() override {}
    void prefetch(const QString &, QSize) override {}
    void forget() override {}
    void prepare(const PicturePtr &, QSize, Ready) override {}
    void prepareNextFrame(const PicturePtr &picture, QSize place, FrameReady done) override
    {
        asked.append({picture, place, std::move(done)});
    }

    struct Ask
    {
        PicturePtr picture;
        QSize place;
        FrameReady done;
    };
    QList<Ask> asked;
};

} // namespace

class TestAnimationPlayer : public QObject
{
    Q_OBJECT

private slots:
    void framesWaitForTimeAndReadiness();
    void anotherPictureStopsTheOneBefore();
    void stillsAndUnknownPlacesPlayNothingYet();
};

void TestAnimationPlayer::framesWaitForTimeAndReadiness()
{
    FrameSourceByHand source;
    AnimationPlayer player(source);
    QSignalSpy shown(&player, &AnimationPlayer::frameShown);
    const auto animation = std::make_shared<CountedFrames>(60'000);

    player.play(animation, QSize(200, 100));
    QCOMPARE(source.asked.size(), 1);
    QCOMPARE(source.asked[0].place, QSize(200, 100));
    // The first frame shows as soon as it is ready, and the next is asked for.
    source.asked[0].done(true);
    QCOMPARE(animation->shown, 1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(source.asked.size(), 2);
    // Ready long before its time: it waits (a minute here).
    source.asked[1].done(true);
    QTest::qWait(50);
    QCOMPARE(animation->shown, 1);

    // Its time come before it is ready: it shows once ready.
    const auto quick = std::make_shared<CountedFrames>(1);
    player.play(quick, QSize(200, 100));
    source.asked.last().done(true);
    QCOMPARE(quick->shown, 1);
    QTRY_COMPARE(source.asked.size(), 4);
    QTest::qWait(20);
    QCOMPARE(quick->shown, 1);
    source.asked.last().done(true);
    QCOMPARE(quick->shown, 2);

    // No next frame: the animation ends on the one on show.
    QTRY_COMPARE(source.asked.size(), 5);
    source.asked.last().done(false);
    QTest::qWait(20);
    QCOMPARE(quick->shown, 2);
    QCOMPARE(source.asked.size(), 5);
}

void TestAnimationPlayer::anotherPictureStopsTheOneBefore()
{
    FrameSourceByHand source;
    AnimationPlayer player(source);
    const auto first = std::make_shared<CountedFrames>(1);
    const auto second = std::make_shared<CountedFrames>(1);
    player.play(first, QSize(50, 50));
    player.play(second, QSize(50, 50));
    QCOMPARE(source.asked.size(), 2);
    // The first one's frame, ready late, is not shown.
    source.asked[0].done(true);
    QCOMPARE(first->shown, 0);
    source.asked[1].done(true);
    QCOMPARE(second->shown, 1);
    // The same picture at another place goes on, its next frames at the
    // new size.
    player.play(second, QSize(30, 30));
    QTRY_COMPARE(source.asked.size(), 3);
    source.asked.last().done(true);
    QTRY_COMPARE(source.asked.size(), 4);
    QCOMPARE(source.asked.last().place, QSize(30, 30));
    QCOMPARE(second->shown, 2);
    // Nothing on show: nothing more is asked.
    player.play(nullptr, {});
    source.asked.last().done(true);
    QTest::qWait(20);
    QCOMPARE(source.asked.size(), 4);
    QCOMPARE(second->shown, 2);
}

void TestAnimationPlayer::stillsAndUnknownPlacesPlayNothingYet()
{
    FrameSourceByHand source;
    AnimationPlayer player(source);
    player.play(std::make_shared<StillPicture>(), QSize(50, 50));
    QCOMPARE(source.asked.size(), 0);
    // An animation whose place is not known yet starts once it is.
    const auto animation = std::make_shared<CountedFrames>(1000);
    player.play(animation, QSize());
    QCOMPARE(source.asked.size(), 0);
    player.play(animation, QSize(40, 40));
    QCOMPARE(source.asked.size(), 1);
    player.play(animation, QSize(40, 40));
    QCOMPARE(source.asked.size(), 1);
}

QTEST_GUILESS_MAIN(TestAnimationPlayer)
#include "test_animationplayer.moc"
