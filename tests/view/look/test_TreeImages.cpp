// The pictures of the trees and thread lists: every number the model uses
// has one, the thread-state families and their marks look apart, and numbers
// without a picture give none.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QSet>

#include "view/look/TreeImages.h"

namespace {

// Renders at 16 by 16, so pictures are compared by their pixels and not as QIcon objects.
QImage imageOf(int index) { return treeImage(index).pixmap(16, 16).toImage(); }

TEST(TreeImages, EveryNumberInUseHasAPicture)
{
    for (int index : {0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 26, 27, 30, 32, 33, 41, 45, 51, 54}) {
        const QIcon icon = treeImage(index);
        // Stops the test at the first missing picture, since a null icon has no pixmap worth
        // measuring.
        ASSERT_FALSE(icon.isNull()) << index;
        // QIcon may return a pixmap smaller than asked for, so this also shows that the picture
        // fills the full 16 by 16.
        EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16)) << index;
    }
}

TEST(TreeImages, TheFiveImportanceMarksEachLookTheirOwn)
{
    QSet<QByteArray> seen;
    for (int index = 41; index <= 45; ++index) {
        // All pictures are brought to one pixel format, since equal looks in different formats
        // would give different bytes.
        const QImage image = imageOf(index).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << index;
        // This constructor copies the pixels, so the set's entry stays valid after the image is
        // destroyed at the end of the round.
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << index << " looks like another mark";
        seen.insert(bytes);
    }
}

TEST(TreeImages, NumbersWithoutAPictureGiveNone)
{
    // 46: a thread of no importance shows no mark.
    for (int index : {-1, 1, 3, 5, 21, 29, 46, 47, 50, 52, 1000})
        EXPECT_TRUE(treeImage(index).isNull()) << index;
}

TEST(TreeImages, MarksAreLaidOverAPictureEachTheirOwnWay)
{
    // Overlays 0 to 2 map to pictures 25 to 27, so overlay 1 gives 26. Numbers on either side, -1
    // and 3, give -1 for no mark.
    EXPECT_EQ(overlayImageIndex(-1), -1);
    EXPECT_EQ(overlayImageIndex(0), 25);
    EXPECT_EQ(overlayImageIndex(1), 26);
    EXPECT_EQ(overlayImageIndex(2), 27);
    EXPECT_EQ(overlayImageIndex(3), -1);
    QSet<QByteArray> looks;
    for (int overlay : {-1, 0, 1, 2}) {
        // The picture underneath is 54 each time, so any difference comes from the mark. The
        // second argument is the overlay number, 0 to 2, and not the picture number it maps to.
        const QImage image = treeImageWithOverlay(54, overlay).pixmap(16, 16).toImage();
        looks.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    EXPECT_EQ(looks.size(), 4) << "the item alone and with each mark";
    // Overlay -1 must leave the picture exactly as treeImage gives it.
    EXPECT_EQ(treeImageWithOverlay(4, -1).pixmap(16, 16).toImage(), imageOf(4));
}

TEST(TreeImages, ThreadStatesAreReadAsFamilyAndMarks)
{
    // Within a family the numbers count down from the plain state: a favourite takes off 1, a
    // stored thread 2. Complete starts at 14, so 13 is a favourite, 12 is stored and 11 is both.
    // MorePosts starts at 10 and Gone at 19. New and NoLog have a single number each, and 6 and 21
    // on either side of the range belong to no family.
    struct Case {
        int index;
        ThreadStateLook::Kind kind;
        bool favourite, stored;
    } cases[] = {
        {10, ThreadStateLook::MorePosts, false, false}, {9, ThreadStateLook::MorePosts, true, false},
        {8, ThreadStateLook::MorePosts, false, true},   {7, ThreadStateLook::MorePosts, true, true},
        {14, ThreadStateLook::Complete, false, false},  {13, ThreadStateLook::Complete, true, false},
        {12, ThreadStateLook::Complete, false, true},   {11, ThreadStateLook::Complete, true, true},
        {19, ThreadStateLook::Gone, false, false},      {18, ThreadStateLook::Gone, true, false},
        {17, ThreadStateLook::Gone, false, true},       {16, ThreadStateLook::Gone, true, true},
        {15, ThreadStateLook::New, false, false},       {20, ThreadStateLook::NoLog, false, false},
        {6, ThreadStateLook::None, false, false},       {21, ThreadStateLook::None, false, false},
    };
    for (const Case& c : cases) {
        const ThreadStateLook look = threadStateLook(c.index);
        EXPECT_EQ(look.kind, c.kind) << c.index;
        EXPECT_EQ(look.favourite, c.favourite) << c.index;
        EXPECT_EQ(look.stored, c.stored) << c.index;
    }
}

TEST(TreeImages, EveryThreadStateLooksDifferent)
{
    QSet<QByteArray> seen;
    // Runs through all the state numbers from 7 to 20, so each look is compared with every earlier
    // one, across families as well as within them.
    for (int index = 7; index <= 20; ++index) {
        const QImage image = imageOf(index).convertToFormat(QImage::Format_ARGB32);
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << index << " looks like an earlier state";
        seen.insert(bytes);
    }
    EXPECT_NE(imageOf(2), imageOf(4)) << "open and closed folders";
    EXPECT_NE(imageOf(0), imageOf(14)) << "the selected thread stands out";
}

}  // namespace

namespace {

// Tool pictures have a numbering of their own: 21 has a picture here and none among the tree
// pictures, while 0 is the other way round.
TEST(ToolImages, EveryTabHasItsOwnPicture)
{
    QSet<QByteArray> seen;
    for (int index : {15, 17, 18, 21, 37, 38, 39, 41, 50, 51, 52, 61, 90, 94}) {
        const QIcon icon = toolImage(index);
        ASSERT_FALSE(icon.isNull()) << index;
        const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_FALSE(seen.contains(bytes)) << index;
        seen.insert(bytes);
    }
    // 40 is only asked to have a picture; it stays out of the set above, so it isn't required to
    // look different from the others.
    EXPECT_FALSE(toolImage(40).isNull()) << "the second lock number";
    for (int index : {0, 16, 36, 42, 53, 95})
        EXPECT_TRUE(toolImage(index).isNull()) << index;
}

}  // namespace
