// Auto-renew: switching it on and off, and the back-off of renews that find
// nothing new.
#include "FakeViews.h"
#include "ModelFixture.h"

#include <QTimer>

#include "model/objects/ThreadDisplay.h"

using namespace modeltest;

namespace {

// Records the renews instead of fetching; the test plays the display
// worker's end with FinishRenewCycle.
class RenewHost : public ModelUiHost {
public:
    int renews = 0;
    // Starts at -1 so that a value passed by a renew, 1 in these tests, can be told from no renew
    // at all.
    int lastExtra = -1;
    bool dialogAnswer = true;
    int dialogs = 0;
    // Starts no work but returns true, so the renew stays open until the test ends it with the
    // number of posts it wants.
    bool startDisplayWorker(TCh2Thread&, ThreadTab*, const std::string&, int, bool, int extra, bool,
                            bool) override
    {
        ++renews;
        lastExtra = extra;
        return true;
    }
    bool showAutoRenewDialog(TCh2Thread& thread) override
    {
        // Counted before the answer is looked at, so a cancelled dialog counts too.
        ++dialogs;
        if (!dialogAnswer)
            return false;
        // Both values are needed: RenewInterval is the base the spacing returns to, while the
        // timer's own interval grows with empty renews. 60000 milliseconds is one minute.
        thread.RenewInterval = 60000;
        thread.RenewTimer->setInterval(60000);
        return true;
    }
};

class RenewalTest : public ModelFixture {
protected:
    RenewHost host;
    FakeThreadTab tab;
    TCh2Thread* thread = nullptr;

    void SetUp() override
    {
        ModelFixture::SetUp();
        makeModel();
        setModelUiHost(&host);
        // Nothing is fetched from this address, since the host above stands in for the worker.
        TCh2Board* board = TCh2Board::Create("http://127.0.0.1:9/news/", "news", "", &otherNet());
        thread = TCh2Thread::Create("http://127.0.0.1:9/news/dat/1100000001.dat", board);
        // Thread and tab are linked both ways; the tests read the thread's state back from
        // tab.image.
        thread->Browser = &tab;
        tab.shown = thread;
    }
};

TEST_F(RenewalTest, FirstSwitchOnAsksForTheIntervalAndCancelKeepsItOff)
{
    host.dialogAnswer = false;
    // The argument is the state being left, not the one wanted: false switches auto-renew on, true
    // switches it off.
    thread->SetAutoRenew(false);
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_FALSE(thread->AutoRenew);
    EXPECT_FALSE(thread->RenewTimer->isActive());
    EXPECT_EQ(tab.image, ThreadTabImage::Normal);

    host.dialogAnswer = true;
    thread->SetAutoRenew(false);
    EXPECT_TRUE(thread->AutoRenew);
    EXPECT_TRUE(thread->RenewTimer->isActive());
    EXPECT_EQ(tab.image, ThreadTabImage::AutoRenew);

    thread->SetAutoRenew(true);
    EXPECT_FALSE(thread->AutoRenew);
    EXPECT_FALSE(thread->RenewTimer->isActive());
    EXPECT_EQ(tab.image, ThreadTabImage::Normal);

    // Once the interval is known, switching on asks nothing.
    thread->SetAutoRenew(false);
    // One dialog was cancelled and one accepted; this third switch-on adds none.
    EXPECT_EQ(host.dialogs, 2);
    EXPECT_TRUE(thread->AutoRenew);
}

TEST_F(RenewalTest, EmptyRenewsSpaceOutAndTheTwelfthTickSwitchesOff)
{
    thread->SetAutoRenew(false);
    ASSERT_TRUE(thread->AutoRenew);

    struct Step {
        int newPosts;      // what the renew found
        int interval;      // the timer's spacing afterwards
        int emptyCount;    // EmptyRenewCount afterwards
    };
    // Each empty renew adds a tenth to the last spacing and drops the fraction: 87846 gives
    // 96630.6, kept as 96630, and the next step starts from 96630.
    const Step steps[] = {
        {0, 66000, 1},   {0, 72600, 2},   {0, 79860, 3},   {0, 87846, 4},   {0, 96630, 5},   {0, 106293, 6},
        {0, 116922, 7},  {0, 128614, 8},  {0, 141475, 9},  {0, 155622, 10}, {0, 171184, 11},
    };
    int renews = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(renews + 1);
        thread->OnRenewTimer();
        // The expected count goes up inside the check, so a tick that starts no renew, or two,
        // stops the test here.
        ASSERT_EQ(host.renews, ++renews);
        EXPECT_EQ(host.lastExtra, 1);
        FinishRenewCycle(*thread, s.newPosts, false);
        EXPECT_EQ(thread->RenewTimer->interval(), s.interval);
        EXPECT_EQ(thread->EmptyRenewCount, s.emptyCount);
        EXPECT_TRUE(thread->AutoRenew);
    }

    // Eleven empty renews in a row: the next tick renews no more.
    thread->OnRenewTimer();
    EXPECT_EQ(host.renews, renews);
    EXPECT_FALSE(thread->AutoRenew);
    EXPECT_FALSE(thread->RenewTimer->isActive());
    // Switching off also restores the base spacing and clears the count, so a later start does not
    // begin with the long wait of 171184.
    EXPECT_EQ(thread->RenewTimer->interval(), 60000);
    EXPECT_EQ(thread->EmptyRenewCount, 0);
    EXPECT_EQ(tab.image, ThreadTabImage::Normal);
}

TEST_F(RenewalTest, NewPostsResetTheSpacing)
{
    thread->SetAutoRenew(false);
    // The three arrays run side by side, one entry a tick. The fourth tick finds 2 posts and goes
    // back to 60000 and 0; the fifth then gives 66000, not the 87846 that would have followed
    // 79860.
    const int found[] = {0, 0, 0, 2, 0};
    const int intervals[] = {66000, 72600, 79860, 60000, 66000};
    const int counts[] = {1, 2, 3, 0, 1};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        thread->OnRenewTimer();
        FinishRenewCycle(*thread, found[i], false);
        EXPECT_EQ(thread->RenewTimer->interval(), intervals[i]);
        EXPECT_EQ(thread->EmptyRenewCount, counts[i]);
    }
}

TEST_F(RenewalTest, WithoutAutoRenewAFetchTouchesNoSpacing)
{
    // With no interval chosen there is no base to grow from: the cycle returns false and leaves
    // count and timer at 0.
    thread->RenewInterval = 0;
    EXPECT_FALSE(FinishRenewCycle(*thread, 0, true));
    EXPECT_EQ(thread->EmptyRenewCount, 0);
    EXPECT_EQ(thread->RenewTimer->interval(), 0);
}

}  // namespace
