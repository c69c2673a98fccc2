// The gate: its caption, its look and the operation it applies to a crossing player's number.
#include "gameplay/CGate.h"

#include <cmath>
#include <limits>

#include "engine/core/Format.h"
#include "engine/ui/Graphics.h"
#include "util/CEngineUtil.h"

namespace {

/// The operand truncated toward zero and held in the int32 range (NaN reads as 0), so an
/// authored 1e12 shows a number rather than whatever an overflowing cast gives.
int64_t TruncatedOperand(float value) {
    // NaN has to be caught before the clamp: fmax and fmin return their other argument when one is
    // NaN, so it would come out as the lowest int32 instead of 0.
    if (std::isnan(value)) return 0;
    // The limits are doubles because a double holds both int32 limits exactly, while a float would
    // round 2147483647 up to 2147483648.
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    const double clamped = std::fmin(std::fmax(static_cast<double>(value), lo), hi);
    return static_cast<int64_t>(std::trunc(clamped));
}

}  // namespace

void CGate::VisitFields(engine::FieldVisitor& v) {
    v("UpgradeGate", UpgradeGate);
    v("DowngradeGate", DowngradeGate);
    v("Operand", Operand);
    v("TextValue", TextValue);
    v("Prefix", Prefix);
    v("PostFix", PostFix);
    v("ParamType", ParamType);
    v("Operator", Operator);
    v("GateRawId", GateRawId);
}

void CGate::Awake() { SetTextValue(); }

std::string CGate::GetCurrentValue() const {
    if (ParamType == EParamType::Int) return engine::NumberText(TruncatedOperand(Operand));
    return engine::NumberText(Operand);
}

float CGate::EffectiveOperand() const {
    // Uses the same truncation as the caption, so label and effect agree. An Int gate authored
    // with 0.5 therefore works with 0: Multiply gives 0 and Division fails.
    if (ParamType == EParamType::Int) return static_cast<float>(TruncatedOperand(Operand));
    return Operand;
}

std::string CGate::CreateTextValue(const std::string& op_text, const std::string& val) const {
    std::string text;
    // Prefix "Speed", op "X" and value "2" give "Speed\nX 2\n" followed by PostFix. The line break
    // after the value is written even when PostFix is empty.
    if (!Prefix.empty()) text = Prefix + "\n";
    text += op_text + " " + val + "\n" + PostFix;
    return text;
}

void CGate::SetTextValue() {
    const char* op_text = nullptr;
    bool upgrade = false;
    switch (Operator) {
        case EMathOperator::Division: op_text = "/"; break;
        case EMathOperator::Multiply:
            op_text = "X";
            upgrade = true;
            break;
        case EMathOperator::Addition:
            op_text = "+";
            upgrade = true;
            break;
        case EMathOperator::Substraction: op_text = "-"; break;
    }
    // op_text stays null for an operator outside the enumeration. The label then keeps the text it
    // had, while the downgrade child is still shown.
    if (op_text)
        if (engine::Text* label = TextValue.Get()) label->text = CreateTextValue(op_text, GetCurrentValue());
    // Both children are set on each call, so calling this again after a change of Operator also
    // hides the look shown before.
    CEngineUtil::SetActive(UpgradeGate.Get(), upgrade);
    CEngineUtil::SetActive(DowngradeGate.Get(), !upgrade);
}

engine::Result<float> CGate::ComputeParameterWhenGatePassed(float curr_val) const {
    const float operand = EffectiveOperand();
    switch (Operator) {
        case EMathOperator::Division:
            // The test is on the effective operand, so an Int gate with any fraction between -1
            // and 1 fails here too, and -0.0 compares equal to 0.
            if (operand == 0.0f)
                return engine::Result<float>::Error("CGate '" + GetSceneObject().GetName() +
                                                    "': division by zero (operand " + GetCurrentValue() + ")");
            return curr_val / operand;
        case EMathOperator::Multiply: return operand * curr_val;
        case EMathOperator::Addition: return operand + curr_val;
        case EMathOperator::Substraction: return curr_val - operand;
    }
    // Reached only when Operator holds a number outside the four enumerators, since each case
    // above returns. The message prints the raw number because there is no name for it.
    return engine::Result<float>::Error("CGate '" + GetSceneObject().GetName() + "': operator " +
                                        engine::NumberText(static_cast<int32_t>(Operator)) +
                                        " is not a known operator");
}
