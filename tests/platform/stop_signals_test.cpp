/*
 * Checks that raising SIGTERM or SIGINT while a fresh StopSignals exists turns its stopRequested
 * from false to true.
 */
#include <csignal>

#include <gtest/gtest.h>

#include "platform/stop_signals.h"

namespace {

TEST(StopSignalsTest, TermAndIntRequestAStop)
{
    for (int signal : {SIGTERM, SIGINT}) {
        const platform::StopSignals signals;
        EXPECT_FALSE(signals.stopRequested());
        std::raise(signal);
        EXPECT_TRUE(signals.stopRequested()) << signal;
    }
}

} // namespace
