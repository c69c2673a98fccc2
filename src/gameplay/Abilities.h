// The saw's abilities: CAbilityBase (what the saw controller dispatches to), the ring of
// rotating blades around the main blade, and the drone ability that sends out a CDrone.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Status.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"

class CDrone;
class CSaw;
class CSawController;
class CUpgradableObjectBase;

/// An ability of the saw. Both operations do nothing here; the abilities override the ones
/// they answer.
class CAbilityBase : public engine::Component {
    SA_COMPONENT(CAbilityBase)
public:
    /// `owner` is the saw that takes the ability
    virtual void SetAbility(CSawController* owner);
    /// an upgrade of the ability's kind, already applied to `upgradable`
    virtual void ProcessUpgrade(CUpgradableObjectBase* upgradable);
};

/// Extra blades orbiting the main blade. The ability's object sits at the main blade's centre
/// and the ring blades are its children: turning the object turns the ring. Blade i of n sits
/// at the bearing (360 div n) x i degrees from the world right vector, clockwise seen from
/// above, CurrentDistanceToCenter metres out.
class CRotatingSawAbility : public CAbilityBase {
    SA_COMPONENT(CRotatingSawAbility)
public:
    /// ring radius used when the first blade sits at the centre, metres
    static constexpr float FallbackDistanceToCenter = 1.7f;

    /// the ring's blades in bearing order; the list's length caps the number shown
    std::vector<engine::Ref<CSaw>> Saws;
    /// orbit speed, degrees per game second
    float RotatingSpeedPerSec = 100.0f;
    /// metres from the centre to the first blade at creation
    float BeginningDistanceToCenter = 0.0f;
    /// metres, the ring radius now (BeginningDistanceToCenter x the Size upgrade)
    float CurrentDistanceToCenter = 0.0f;
    /// blades shown, 0 .. Saws.size()
    int32_t CurrentActiveSawCount = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    void Awake() override;
    /// The first enable hides the ring: blades appear only through ActivateSaw.
    void OnEnable() override;
    void Update() override;

    /// ActivateSaw(the upgrade's level)
    void ProcessUpgrade(CUpgradableObjectBase* upgradable) override;
    /// Shows blades 0 .. n - 1 evenly round the ring; blades from n on stay as they are. More
    /// blades than the ring holds shows them all and logs an error naming the object.
    void ActivateSaw(int32_t activated_saw_count);
    /// ring radius := BeginningDistanceToCenter x multiplier; the shown blades move out to it
    void SetSawsDistanceToCenter(float multiplier);
    /// The shown blades leave the ring and fall as free bodies (the saw exploded); their solid
    /// colliders, off while they orbit, come on.
    void ActivateToInteractWithPhysics();
    /// the physics explosion on every shown blade's body (N, world point, metres)
    void AddExplosionForce(float force, engine::Vec3 center, float radius);
    void SetSawsDamage(float damage);

private:
    bool first_enable_done_ = false;
};

/// The drone companion: created from the pool by the first Drone upgrade or activation, then
/// faster with each further Drone upgrade.
class CDroneAbility : public CAbilityBase {
    SA_COMPONENT(CDroneAbility)
public:
    /// the drone once created
    engine::Ref<CDrone> Drone;

    void VisitFields(engine::FieldVisitor& v) override;
    /// Logs CheckTemplates' error, naming this object, when the scene starts.
    void Start() override;
    /// The data container names a Drone template with a CDrone and a ThrowableSaw template with
    /// a CSawThrowable; the error names the container, the field and what is missing. Ok
    /// without a data container.
    [[nodiscard]] engine::Status CheckTemplates() const;
    /// Takes a drone from the pool and puts it at the owner's DroneLocation, following it. A
    /// second call makes a second drone; the first goes on by itself, forgotten here.
    void SetAbility(CSawController* owner) override;
    /// the drone's shorter launch interval
    void ProcessUpgrade(CUpgradableObjectBase* upgradable) override;
    /// the drone stops launching (it keeps following)
    void DeActivateAbility();
    bool GetIfDroneIsReady() const;
};
