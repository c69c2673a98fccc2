// A test fixture with its own engine context, a zeroed game clock and captured log lines,
// for the util tools that read the framework clock or log errors.
#pragma once

#include <gtest/gtest.h>

#include "engine/context/Context.h"
#include "framework/Time.h"

class ClockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.time.SetMaximumDeltaTime(1000.0f);  // let a test jump whole seconds in one frame
        ctx.log.AddSink(&sink);
        CTime::GetInstance().Zeroize();
    }
    /// One engine frame of `seconds` (scaled and unscaled alike at time scale 1).
    void Advance(float seconds) { ctx.time.BeginFrame(seconds); }

    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::CaptureLogSink sink;
};
