// Building the run summary.
#include "game/Summary.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdlib>
#include <type_traits>

#include "app/CAppBase.h"
#include "app/CGameManagerBase.h"
#include "app/CSceneManagerBase.h"
#include "economy/CCurrencyIdsBase.h"
#include "engine/scene/Engine.h"

namespace game {

RunState CaptureRunState() {
    RunState state;
    if (CAppBase* app = CAppBase::Instance) state.app_state = std::string(engine::EnumToName(app->AppState));
    if (CGameManagerBase* gm = CGameManagerBase::Instance)
        state.game_manager_state = std::string(engine::EnumToName(gm->GameManagerState));
    if (CSceneManagerBase* sm = CSceneManagerBase::Instance) state.level = sm->GetLevelIndex();
    return state;
}

std::string BuildSummaryJson(const engine::Engine& engine, const RunState& state) {
    using Json = nlohmann::ordered_json;
    engine::EngineContext& ctx = engine.Context();
    Json out;
    out["scenes"] = engine.LoadHistory();
    auto optional = [](const auto& v) { return v ? Json(*v) : Json(nullptr); };
    out["appState"] = optional(state.app_state);
    out["gameManagerState"] = optional(state.game_manager_state);
    out["level"] = optional(state.level);
    // The saved total, as the store holds it (the currency keeps its balance under its id).
    const std::string coin_key = "currency_" + std::to_string(CCurrencyIdsBase::Coin) + "intval";
    if (ctx.prefs->HasKey(coin_key)) out["coins"] = ctx.prefs->GetInt(coin_key);
    else out["coins"] = nullptr;
    Json prefs = Json::object();
    ctx.prefs->ForEach([&](const std::string& key, const engine::PrefValue& value) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, float>) {
                    // The float's own shortest digits, not those of its double widening.
                    char buf[32];
                    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
                    prefs[key] = std::strtod(std::string(buf, end).c_str(), nullptr);
                } else {
                    prefs[key] = v;
                }
            },
            value);
    });
    out["prefs"] = std::move(prefs);
    // Keys are arbitrary bytes; never let one that is not UTF-8 stop the summary.
    return out.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace game
