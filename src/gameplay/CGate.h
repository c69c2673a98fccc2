// CGate: a gate on a runner track that changes a number of the player (the runner's forward
// speed) when crossed: divide, multiply, add or subtract its operand. It shows one of its two
// children (the upgrade look for multiply and add, the downgrade look for divide and subtract)
// and a label such as "X 2". CProductSpecificGate adds the game's gate id.
#pragma once

#include <cstdint>
#include <string>

#include "app/CGateBase.h"
#include "engine/core/Reflect.h"
#include "engine/core/Status.h"
#include "engine/scene/Ref.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/SceneObject.h"

namespace engine {
class Text;
}

/// How the operand is shown and applied: Int gates work with the operand truncated toward
/// zero, so a gate labelled "X 2" multiplies by 2 whatever fraction was authored.
enum class EParamType : int32_t { Int = 0, Float = 1 };
SA_ENUM_NAMES(EParamType, {EParamType::Int, "Int"}, {EParamType::Float, "Float"});

enum class EMathOperator : int32_t { Division = 0, Multiply = 1, Addition = 2, Substraction = 3 };
SA_ENUM_NAMES(EMathOperator, {EMathOperator::Division, "Division"}, {EMathOperator::Multiply, "Multiply"},
              {EMathOperator::Addition, "Addition"}, {EMathOperator::Substraction, "Substraction"});

class CGate : public CGateBase {
    SA_COMPONENT(CGate)
public:
    /// shown for Multiply and Addition; the other is hidden
    engine::Ref<engine::SceneObject> UpgradeGate;
    /// shown for Division, Substraction and anything else
    engine::Ref<engine::SceneObject> DowngradeGate;
    float Operand = 0.0f;
    /// the gate's caption, optional
    engine::Ref<engine::Text> TextValue;
    /// first and last line of the caption; an empty prefix leaves out its line
    std::string Prefix;
    std::string PostFix;
    EParamType ParamType = EParamType::Float;
    EMathOperator Operator = EMathOperator::Division;
    int32_t GateRawId = 0;

    void VisitFields(engine::FieldVisitor& v) override;
    /// SetTextValue.
    void Awake() override;

    /// The operand as the caption shows it: the float's shortest text ("2.5", "3") for Float,
    /// the integer toward zero ("2" for 2.9, "-2" for -2.9) for Int, saturating at the int32 range.
    std::string GetCurrentValue() const;
    float GetCurrentNumericValue() const { return Operand; }
    EMathOperator GetMathematicalOperation() const { return Operator; }
    int32_t GetGateId() const { return GateRawId; }
    /// Prefix "\n" op " " val "\n" PostFix, or without the prefix line when Prefix is empty.
    std::string CreateTextValue(const std::string& op_text, const std::string& val) const;
    /// Writes the caption and shows exactly one of the two children, as the operator says.
    void SetTextValue();
    /// curr_val / operand, operand * curr_val, operand + curr_val or curr_val - operand (the
    /// operand as GetCurrentValue shows it). Fails, naming the gate, on a division by zero (a
    /// speed of infinity or NaN would stall or fling the runner) and on an operator outside the
    /// enumeration.
    engine::Result<float> ComputeParameterWhenGatePassed(float curr_val) const;

private:
    /// the operand the gate works with: truncated for Int
    float EffectiveOperand() const;
};

class CProductSpecificGate : public CGate {
    SA_COMPONENT(CProductSpecificGate)
public:
    /// 0: the speed gate; the player manager implements no other kind
    int32_t GateId = 0;

    void VisitFields(engine::FieldVisitor& v) override {
        CGate::VisitFields(v);
        v("GateId", GateId);
    }
};
