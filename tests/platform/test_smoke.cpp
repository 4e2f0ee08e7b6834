/*
 * Checks that a QCoreApplication exists by the time tests run.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>

TEST(Smoke, ApplicationExists) { EXPECT_NE(QCoreApplication::instance(), nullptr); }
