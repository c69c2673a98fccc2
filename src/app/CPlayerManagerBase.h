// CPlayerManagerBase: the base of the component that carries the player's character and reacts
// to what it touches (coins, gates, the finish line).
#pragma once

#include "engine/scene/SceneObject.h"
#include "framework/CEntityProcessorBase.h"

class CCoin;
class CGateBase;

/// An entity processor (and so a job). Abstract: the game's player manager adds SA_COMPONENT
/// and overrides the hooks it needs; the three hooks are empty here.
class CPlayerManagerBase : public CEntityProcessorBase {
public:
    // ---- virtual operations after those inherited, in slot order ------------------------

    /// Contact with another object's trigger: "Finish" -> OnFinishLineCrossed, "Gate" ->
    /// OnGateCrossed, "Coin" -> OnCoinTouched; other tags are ignored. The trigger dispatch
    /// calls it with the other object.
    virtual void OnTriggerContact(engine::SceneObject& other);
    /// `coin` is the touched object's coin component, null when it has none.
    virtual void OnCoinTouched(CCoin* /*coin*/) {}
    virtual void OnFinishLineCrossed() {}
    /// `gate` is the crossed object's gate component, null when it has none.
    virtual void OnGateCrossed(CGateBase* /*gate*/) {}
};
