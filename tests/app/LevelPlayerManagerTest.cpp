// The player manager base: what the player touches reaches the matching hook, by the other
// object's tag, with that object's gate or coin component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CGateBase.h"
#include "app/CPlayerManagerBase.h"
#include "economy/CCoin.h"
#include "engine/context/Context.h"
#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CSubjectCreator.h"

namespace {

// Test double for the three contact hooks: each override appends a fixed word to touched, and the
// coin and gate hooks also store their argument in last. A case can then check which hook ran, how
// often, and with which component.
class RecordingPlayerManager : public CPlayerManagerBase {
    SA_COMPONENT(RecordingPlayerManager)
public:
    std::vector<std::string> touched;
    engine::Component* last = nullptr;
    void OnCoinTouched(CCoin* coin) override {
        touched.push_back("Coin");
        last = coin;
    }
    // This hook receives no component, so last keeps the nullptr that the test loop put there.
    void OnFinishLineCrossed() override { touched.push_back("Finish"); }
    void OnGateCrossed(CGateBase* gate) override {
        touched.push_back("Gate");
        last = gate;
    }
};

TEST(PlayerManagerTest, ContactsReachTheHookOfTheOtherObjectsTag) {
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    CSubjectCreator::ResetForTests();
    engine.CreateActiveScene("track");
    engine::Scene& scene = engine.ActiveScene();
    // The subject creator goes into the scene before the player manager, so it already exists when
    // the manager is added.
    scene.CreateObject("bus").AddComponent<CSubjectCreator>();
    auto& player = scene.CreateObject("player").AddComponent<RecordingPlayerManager>();

    engine::SceneObject& gate = scene.CreateObject("gate");
    gate.SetTag("Gate");
    auto& gate_component = gate.AddComponent<CGateBase>();
    engine::SceneObject& coin = scene.CreateObject("coin");
    coin.SetTag("Coin");
    auto& coin_component = coin.AddComponent<CCoin>();
    engine::SceneObject& finish = scene.CreateObject("finish");
    finish.SetTag("Finish");
    // The wall gets no tag and the power-up a tag without a hook; both must leave touched empty.
    engine::SceneObject& wall = scene.CreateObject("wall");
    engine::SceneObject& powerup = scene.CreateObject("powerup");
    powerup.SetTag("Powerup");

    struct Case {
        engine::SceneObject* other;
        std::vector<std::string> touched;
        engine::Component* component;
    };
    const Case cases[] = {
        {&gate, {"Gate"}, &gate_component},
        {&coin, {"Coin"}, &coin_component},
        {&finish, {"Finish"}, nullptr},
        {&wall, {}, nullptr},  // untagged
        {&powerup, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other->GetName());
        // Both records are cleared for each case. Without this the coin component from the second
        // case would still be in last when the finish case expects nullptr.
        player.touched.clear();
        player.last = nullptr;
        player.OnTriggerContact(*c.other);
        EXPECT_EQ(player.touched, c.touched);
        EXPECT_EQ(player.last, c.component);
    }
}

}  // namespace
