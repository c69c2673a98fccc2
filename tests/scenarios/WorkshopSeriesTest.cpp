// An autoplayed series that spends its coins in the workshop, from outside the program: with
// --workshop-spend the autopilot opens the shop on each main menu and buys the cheapest
// affordable upgrade until none is, before it presses play; each run's line and the summary
// report the levels bought under `workshop`; without the flag nothing is bought.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/prefs/PrefStore.h"
#include "support/SawarenaProcess.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunSawarena;

std::string Temp(const std::string& name) {
    return ::testing::TempDir() + "workshop_series_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<nlohmann::json> ReadLines(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    return lines;
}

nlohmann::json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

/// A data folder the program has opened once, holding `coins`.
std::string FolderWithCoins(const std::string& name, int coins) {
    const std::string data = Temp(name);
    fs::remove_all(data);
    EXPECT_EQ(RunSawarena("--headless --seconds 0.1 --data-dir " + data).exit_code, 0);
    engine::Log log;
    auto store = engine::OpenSqlitePrefStore(data + "/prefs.db", log);
    if (!store) {
        ADD_FAILURE() << store.Message();
        return data;
    }
    EXPECT_TRUE(store.Value()->SetInt("currency_0intval", coins));
    return data;
}

const std::string kIdle = "--headless --autoplay --idle --dt 0.05 --seed 5 --no-wall-clock";

TEST(WorkshopSeries, ASeriesSpendsItsCoinsCheapestFirstOnEachMainMenu) {
    const std::string data = FolderWithCoins("spend", 250);
    const std::string runs = Temp("spend.jsonl"), summary = Temp("spend.json");
    auto r = RunSawarena(kIdle + " --runs 2 --workshop-spend --data-dir " + data + " --runs-out " + runs +
                         " --summary-json " + summary);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::vector<nlohmann::json> lines = ReadLines(runs);
    ASSERT_EQ(lines.size(), 2u);
    // 250 coins, cheapest first: speed 40, reach 40, damage 50, cooling 60; 60 left, too few for
    // any second level (90, 80, 100, 120) or the second chance (300).
    const nlohmann::json first = {{"Cooling", 1}, {"Damage", 1}, {"Reach", 1}, {"SecondChance", 0}, {"Speed", 1}};
    EXPECT_EQ(lines[0]["workshop"], first) << lines[0].dump();
    int before = 0, after = 0;
    for (const auto& [name, level] : first.items()) {
        EXPECT_GE(lines[1]["workshop"][name].get<int>(), level.get<int>()) << "levels never go back: " << name;
        before += level.get<int>();
        after += lines[1]["workshop"][name].get<int>();
    }
    // The menu after the first run (its coins on top of the 60 left) spends again.
    const int balance = 60 + lines[0]["coinsEarned"].get<int>();
    ASSERT_GE(balance, 80) << "the first run earns enough for the cheapest second level: " << lines[0].dump();
    EXPECT_GT(after, before) << "the second main menu of the series bought nothing: " << lines[1].dump();
    const nlohmann::json s = ReadJson(summary);
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["workshop"], lines[1]["workshop"]) << "the summary reports the levels bought";
}

TEST(WorkshopSeries, WithoutTheFlagTheAutopilotBuysNothingAndTheFlagNeedsTheAutopilot) {
    const std::string data = FolderWithCoins("keep", 200);
    const std::string summary = Temp("keep.json");
    auto r = RunSawarena(kIdle + " --seconds 3 --data-dir " + data + " --summary-json " + summary);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const nlohmann::json s = ReadJson(summary);
    ASSERT_TRUE(s.is_object());
    // Nothing spent: the balance is what it was plus what the run's zombies paid (the coins still
    // flying to the counter at the end are credited on the way out).
    ASSERT_TRUE(s["coinsEarned"].is_number()) << s.dump();
    EXPECT_EQ(s["coins"].get<int>(), 200 + s["coinsEarned"].get<int>());
    for (const auto& [name, level] : s["workshop"].items()) EXPECT_EQ(level, 0) << name;
    EXPECT_EQ(s["workshop"].size(), 5u);

    auto bad = RunSawarena("--headless --workshop-spend --data-dir " + Temp("bad"));
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.output.find("--workshop-spend needs --autoplay"), std::string::npos) << bad.output;
    EXPECT_FALSE(fs::exists(Temp("bad"))) << "a refused command line touches nothing";
}

}  // namespace
