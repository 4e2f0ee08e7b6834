#pragma once
// A window test run again in a process of its own: a fresh start of the
// program, in which no window has been shown or framed yet, as when the
// reader starts it. What the program learns from the first frame it sees
// (the guess for the windows after) is then tested whatever ran before in
// the group's own process.
//
// A test calls runFresh for each of its cases and returns; in the fresh
// process the same test finds its case in freshRunCase and goes on.
// Given a screen size, the fresh run has an X server of its own whose screen
// has that size (a start on a screen smaller than the last one).
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace wmtest {

inline constexpr char kFreshRunVariable[] = "ZAVEL2_WM_FRESH_RUN";

// The case this process was started for; empty in the group's own run.
inline QString freshRunCase() { return qEnvironmentVariable(kFreshRunVariable); }

// Runs the test now running again, alone in a fresh process, for the case
// named; with a screen size ("1024x768x24"), under a window manager of its
// own on an X server with a screen of that size (the group's own runner,
// WM_RUNNER). Fails with what that run said unless its one test passed.
inline ::testing::AssertionResult runFresh(const QString& caseName, const QString& screen = {})
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kFreshRunVariable), caseName);
    QStringList args{QStringLiteral("--gtest_filter=%1.%2")
                         .arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))};
    QString program = QCoreApplication::applicationFilePath();
    if (!screen.isEmpty()) {
        env.insert(QStringLiteral("WM_SCREEN"), screen);
        args.prepend(program);
        program = QStringLiteral(WM_RUNNER);
    }
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, args);
    // Not a bound on its time: only a run that hangs is given up.
    if (!child.waitForFinished(3 * testsupport::kLiveness)) {
        child.kill();
        child.waitForFinished();
        return ::testing::AssertionFailure() << "the fresh run did not end; it said:\n"
                                             << child.readAll().toStdString();
    }
    const QString said = QString::fromUtf8(child.readAll());
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
        said.contains(QLatin1String("[  PASSED  ] 1 test.")))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the fresh run failed; it said:\n" << said.toStdString();
}

}  // namespace wmtest
