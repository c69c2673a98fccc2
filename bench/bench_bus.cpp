// Bus speed: one publication to 10 observers (the figure to keep at or under 100 ns), and a
// subscribe/unsubscribe pair on a subject that already has 10 observers.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/context/Context.h"
#include "framework/Bus.h"

namespace {

class CountingObserver : public IObserver {
public:
    void UpdateObserver(CObserverArgs* obj) override {
        ++count;
        benchmark::DoNotOptimize(obj);
    }
    int64_t count = 0;
};

constexpr int kKey = CProductSpecificGameSubjects::OnLevelUp;

/// A bus with one subject and `n` subscribed observers, torn down after the benchmark.
class BusWithObservers {
public:
    explicit BusWithObservers(int n) : scope_(ctx_), observers_(static_cast<size_t>(n)) {
        CSOA::Reset();
        CSOA::AddSubject(kKey, std::make_unique<CSubject>());
        for (auto& o : observers_) CSOA::Subscribe(kKey, &o, true);
    }
    ~BusWithObservers() { CSOA::Reset(); }
    BusWithObservers(const BusWithObservers&) = delete;
    BusWithObservers& operator=(const BusWithObservers&) = delete;

private:
    engine::EngineContext ctx_;
    engine::ScopedContext scope_;
    std::vector<CountingObserver> observers_;
};

void BM_PublishTo10Observers(benchmark::State& state) {
    BusWithObservers bus(10);
    for (auto _ : state) {
        CObserverArgs args;
        args.IntVal = 3;
        benchmark::DoNotOptimize(CSOA::Publish(kKey, &args));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PublishTo10Observers);

void BM_SubscribeUnsubscribeWith10Observers(benchmark::State& state) {
    BusWithObservers bus(10);
    CountingObserver extra;
    for (auto _ : state) {
        CSOA::Subscribe(kKey, &extra, true);
        CSOA::Unsubscribe(kKey, &extra);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubscribeUnsubscribeWith10Observers);

}  // namespace

BENCHMARK_MAIN();
