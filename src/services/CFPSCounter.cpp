// CFPSCounter: sampling, averaging and the label.
#include "services/CFPSCounter.h"

#include <algorithm>
#include <cstdio>

#include "engine/context/Context.h"
#include "engine/core/Format.h"

// Turns unscaled frame times into instantaneous rates and periodically writes their mean to a
// label. Update handles the toggle first, then stores the sample, then refreshes the text, so a
// refresh includes the current frame.
void CFPSCounter::VisitFields(engine::FieldVisitor& v) {
    v("FPSText", FPSText);
    v("ForceFPSTextOff", ForceFPSTextOff);
    v("SampleCountFPSAveraging", SampleCountFPSAveraging);
    v("DisplayDownSample", DisplayDownSample);
}

void CFPSCounter::Awake() {
    // One more than the sample count: the list briefly holds that many before the oldest goes.
    FrameRateHit.reserve(static_cast<size_t>(std::max(SampleCountFPSAveraging, 1)) + 2);
}

void CFPSCounter::Update() {
    const engine::EngineContext& ctx = engine::Ctx();
    const engine::Input& in = ctx.input;
    if (in.GetKey(engine::Key::LeftMeta) && in.GetKey(engine::Key::LeftShift) && in.GetKeyDown(engine::Key::F))
        ForceFPSTextOff = !ForceFPSTextOff;
    engine::Text* label = FPSText.Get();
    if (label) label->SetEnabled(!ForceFPSTextOff);

    const size_t sample_count = static_cast<size_t>(std::max(SampleCountFPSAveraging, 1));
    // A zero frame time adds no sample, which avoids a division by zero; 0.02 s adds 50.
    if (const float dt = ctx.time.GetUnscaledDeltaTime(); dt > 0.0f) {
        if (FrameRateHit.size() > sample_count) FrameRateHit.erase(FrameRateHit.begin());
        FrameRateHit.push_back(1.0f / dt);
    }

    // Frame 0 never refreshes, and the lower bound of 1 keeps the modulo from dividing by zero.
    if (Counter > 0 && Counter % std::max(DisplayDownSample, 1) == 0 && label && !FrameRateHit.empty()) {
        // The list can hold one sample more than the mean uses, so only the newest n are summed.
        const size_t n = std::min(sample_count, FrameRateHit.size());
        float sum = 0.0f;
        for (size_t i = FrameRateHit.size() - n; i < FrameRateHit.size(); ++i) sum += FrameRateHit[i];
        label->text.clear();
        engine::AppendFixed(label->text, static_cast<double>(sum / static_cast<float>(n)), 2);
    }
    Counter += 1;
}
