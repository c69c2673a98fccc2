// CItemTags: the scene-object tag names the framework compares against, and tests on them.
#pragma once

#include "engine/scene/SceneObject.h"

// Pairs the tag strings with predicates that hand one of them to CompareTag, so a caller can
// classify an object without spelling its tag. CMCamera and Untagged have no predicate here.
class CItemTags {
public:
    static constexpr const char* CMCamera = "CMCamera";
    static constexpr const char* Coin = "Coin";
    // The tag compared is "MainPlayer", not the constant's own name, and it is separate from the
    // layer name "PlayerLayer".
    static constexpr const char* Player = "MainPlayer";
    static constexpr const char* Gate = "Gate";
    static constexpr const char* Finish = "Finish";
    static constexpr const char* Powerup = "Powerup";
    static constexpr const char* Untagged = "Untagged";

    static bool GetIsMainPlayer(const engine::SceneObject& obj) { return obj.CompareTag(Player); }
    static bool GetIsCoin(const engine::SceneObject& obj) { return obj.CompareTag(Coin); }
    static bool GetIsGate(const engine::SceneObject& obj) { return obj.CompareTag(Gate); }
    static bool GetIsFinish(const engine::SceneObject& obj) { return obj.CompareTag(Finish); }
    static bool GetIsPowerup(const engine::SceneObject& obj) { return obj.CompareTag(Powerup); }
};
