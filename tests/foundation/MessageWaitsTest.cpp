#include "Exceptions.h"
#include "MessageWaits.h"
#include "ProgramGlobals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class MessageWaitsTest : public testing::Test
{
protected:
    void SetUp() override { QCoreApplication::processEvents(); } // start from an empty queue
    void TearDown() override
    {
        ProgramClosing = false;
        ProgramEndAsked = false;
    }
};

} // namespace

TEST_F(MessageWaitsTest, ZeroWaitsReturnAtOnce)
{
    EXPECT_TRUE(WaitIdle(0));
    EXPECT_EQ(WaitInput(0), 0);
    SleepWithMessages(0);

    // A non-positive precise sleep does not even look at the queue.
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    PreciseSleepWithMessages(0);
    PreciseSleepWithMessages(-5);
    EXPECT_FALSE(handled);
    QCoreApplication::processEvents();
    EXPECT_TRUE(handled);
}

TEST_F(MessageWaitsTest, AnEventEndsTheWaitAndIsHandled)
{
    bool handled = false;
    QTimer::singleShot(20, [&] { handled = true; });
    EXPECT_FALSE(WaitIdle(5000));
    EXPECT_TRUE(handled);

    handled = false;
    QTimer::singleShot(20, [&] { handled = true; });
    EXPECT_EQ(WaitInput(5000), 1);
    EXPECT_TRUE(handled);

    EXPECT_TRUE(WaitIdle(30)); // nothing comes: the time runs out
}

TEST_F(MessageWaitsTest, SleepsHandleEventsAndStillLastTheirTime)
{
    for (auto sleep : {+[] { SleepWithMessages(300); }, +[] { PreciseSleepWithMessages(300); }}) {
        qint64 handledAt = -1;
        QElapsedTimer t;
        t.start();
        QTimer::singleShot(30, [&] { handledAt = t.elapsed(); });
        sleep();
        EXPECT_GE(t.elapsed(), 299);
        EXPECT_GE(handledAt, 0) << "the event was handled during the sleep";
        EXPECT_LT(handledAt, t.elapsed());
    }
}

TEST_F(MessageWaitsTest, ClosingTurnsEveryWaitThatSeesAnEventIntoTheSilentAbort)
{
    ProgramClosing = true;
    // With nothing to handle the waits end normally.
    EXPECT_TRUE(WaitIdle(10));
    SleepWithMessages(10);

    using TWait = void (*)();
    const TWait waits[] = {
        [] { WaitIdle(1000); },
        [] { WaitInput(1000); },
        [] { SleepWithMessages(1000); },
        [] { PreciseSleepWithMessages(1000); },
        [] { ProcessMessagesOrAbort(); },
    };
    for (TWait wait : waits) {
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        try {
            wait();
            ADD_FAILURE() << "no abort";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Finalized"));
            EXPECT_EQ(e.Code(), 0);
        }
        EXPECT_TRUE(handled) << "the event is handled before the abort";
    }
}

// An end asked at the top level is the caller's to carry out; asked within a
// loop that code runs, every loop ends, and the code's waits abort as they do
// once the program closes, so that it unwinds.
TEST_F(MessageWaitsTest, AnEndAskedWithinALoopEndsTheLoopsAndAbortsTheWaits)
{
    EXPECT_FALSE(EndNestedLoops());
    EXPECT_FALSE(ProgramEndAsked);

    QEventLoop outer;
    bool nested = false;
    bool aborted = false;
    int innerResult = -1;
    QTimer::singleShot(0, &outer, [&] {
        QEventLoop inner;
        QTimer::singleShot(0, &inner, [&] { nested = EndNestedLoops(); });
        // A bound only for a failing run.
        QTimer::singleShot(10000, &inner, [&] { inner.exit(1); });
        innerResult = inner.exec();
        QTimer::singleShot(0, [] {});
        try {
            WaitIdle(1000);
        } catch (const EAbort &) {
            aborted = true;
        }
    });
    QTimer::singleShot(10000, &outer, [&] { outer.exit(1); });
    EXPECT_EQ(outer.exec(), 0);
    EXPECT_TRUE(nested);
    EXPECT_EQ(innerResult, 0);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(ProgramEndAsked);
    // The application's own loop takes the end, and loops run again after
    // it, as at the program's end when it shuts down.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    QEventLoop after;
    QTimer::singleShot(0, &after, [&] { after.exit(7); });
    EXPECT_EQ(after.exec(), 7);
}

TEST(Stopwatch, MeasuresElapsedSeconds)
{
    std::int64_t stamp;
    StopwatchStart(stamp);
    const long double first = StopwatchElapsed(stamp);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 5);
    double seconds = -1;
    TimerElapsedTo(stamp, seconds);
    EXPECT_GE(seconds, double(first));
}
