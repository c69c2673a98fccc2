// Tests of the store manager's routing from bus keys to the implementor, and of the editor
// implementor's simulated purchases answered on its result key.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/runtime/StandardEngine.h"
#include "engine/scene/Engine.h"
#include "framework/CSOA.h"
#include "framework/CSubjectCreator.h"
#include "services/CEditorStoreImplementor.h"
#include "services/CStoreManager.h"
#include "services/StoreObserverArgs.h"

namespace {

// The first three keys go to the manager, the fourth to the editor implementor for its answers.
// They differ, so a request sent on the wrong key would show.
constexpr int32_t kPurchaseKey = 200;
constexpr int32_t kProductsKey = 201;
constexpr int32_t kRestoreKey = 202;
constexpr int32_t kResultKey = 203;

// Writes to a list owned by the fixture, because the manager takes ownership of the implementor
// and the record must not depend on its lifetime.
class RecordingStore : public IStoreImplementor {
public:
    explicit RecordingStore(std::vector<std::string>& calls) : calls_(calls) {}
    void Init() override { calls_.push_back("Init"); }
    void PurchaseProduct(const CProductDescriber& product) override {
        calls_.push_back("Purchase " + product.ProductID);
    }
    void RestorePurchase() override { calls_.push_back("Restore"); }
    // Records only whether the pointer was null, which is all the routing test needs.
    void SetStoreProductAccessor(IStoreProductAccessor* a) override { calls_.push_back(a ? "Accessor" : "NoAccessor"); }
    bool IsProductPurchased(const CProductDescriber&) override { return false; }

private:
    std::vector<std::string>& calls_;
};

class ResultListener : public IObserver {
public:
    void UpdateObserver(CObserverArgs* obj) override {
        auto* r = dynamic_cast<CPurchaseProductResultArgs*>(obj);
        ASSERT_NE(r, nullptr);
        // Stores a copy, since the record belongs to the publisher.
        results.push_back(*r);
    }
    std::vector<CPurchaseProductResultArgs> results;
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.log.AddSink(&log);
        CSubjectCreator::ResetForTests();
        engine.CreateActiveScene("s").CreateObject("bus").AddComponent<CSubjectCreator>();
        CSOA::Subscribe(kResultKey, &listener, true);
    }
    static CProductDescriber Product(const std::string& id) {
        CProductDescriber p;
        p.ProductID = id;
        // A fixed amount lets a test see that the whole product came back in the answer and not
        // just its id.
        p.Amount = 100;
        return p;
    }
    void PublishPurchase(const std::string& id) {
        CProductPurchaseArgs args;
        args.Product = Product(id);
        // The arguments live on the stack, and the tests check the outcome right after this call:
        // delivery happens within Publish.
        CSOA::Publish(kPurchaseKey, &args);
    }

    engine::CaptureLogSink log;
    engine::EngineContext ctx;
    engine::ScopedContext scope{ctx};
    engine::StandardEngine engine{ctx};
    ResultListener listener;
    std::vector<std::string> calls;
};

TEST_F(StoreTest, RequestsOnEachKeyReachTheImplementorOnce) {
    CStoreManager store(kPurchaseKey, kProductsKey, kRestoreKey);
    store.SetStoreImplementor(std::make_unique<RecordingStore>(calls));
    store.Init();
    store.SetStoreProductAccessor(nullptr);
    PublishPurchase("coins100");
    CObserverArgs plain;
    CSOA::Publish(kRestoreKey, &plain);
    CStoreRetrivedProductsObserverArgs products;
    products.Products.push_back(Product("coins100"));
    CSOA::Publish(kProductsKey, &products);
    // Comparing the whole list checks order and number at once. The retrieved products add no
    // entry, as that key asks nothing of the implementor.
    EXPECT_EQ(calls, (std::vector<std::string>{"Init", "NoAccessor", "Purchase coins100", "Restore"}));
}

TEST_F(StoreTest, PurchaseKeyWithoutAPurchaseRecordIsRefused) {
    CStoreManager store(kPurchaseKey, kProductsKey, kRestoreKey);
    store.SetStoreImplementor(std::make_unique<RecordingStore>(calls));
    CObserverArgs plain;
    // The manager answers although Init was never called, so routing does not depend on it. Both a
    // record of another type and a null one must stop before the implementor.
    CSOA::Publish(kPurchaseKey, &plain);
    CSOA::Publish(kPurchaseKey, nullptr);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.ContainsError("carries no CProductPurchaseArgs"));
}

TEST_F(StoreTest, WithoutImplementorOrAfterTheManagerRequestsAreDropped) {
    {
        // The inner scope ends the manager's life, so that the same request can be sent once with
        // a manager lacking an implementor and once with no manager at all.
        CStoreManager store(kPurchaseKey, kProductsKey, kRestoreKey);
        store.Init();
        PublishPurchase("coins100");  // no implementor: nothing to call
    }
    PublishPurchase("coins100");  // the manager is gone and unsubscribed
    EXPECT_TRUE(listener.results.empty());
}

TEST_F(StoreTest, EditorImplementorAnswersOnItsResultKey) {
    CStoreManager store(kPurchaseKey, kProductsKey, kRestoreKey);
    store.SetStoreImplementor(std::make_unique<CEditorStoreImplementor>(kResultKey));
    PublishPurchase("gems5");
    ASSERT_EQ(listener.results.size(), 1u);
    EXPECT_EQ(listener.results[0].Product.ProductID, "gems5");
    EXPECT_EQ(listener.results[0].Product.Amount, 100);
    EXPECT_EQ(listener.results[0].Key, kResultKey);
}

TEST_F(StoreTest, EditorPurchasesSucceedAboutHalfOfTheTime) {
    // Seeded before the first purchase, so the run gives the same draws each time.
    ctx.random.Seed(7);
    CEditorStoreImplementor editor(kResultKey);
    for (int i = 0; i < 400; ++i) editor.PurchaseProduct(Product("p"));
    int successes = 0;
    for (const auto& r : listener.results) successes += r.IsSuccess ? 1 : 0;
    ASSERT_EQ(listener.results.size(), 400u);
    // At even odds 200 successes are expected with a standard deviation of 10, so both limits lie
    // six deviations away.
    EXPECT_GT(successes, 140);  // a fixed seed: a fault in the draw, not chance, breaks this
    EXPECT_LT(successes, 260);
}

TEST_F(StoreTest, EditorIsPurchasedFollowsItsFlag) {
    CEditorStoreImplementor editor(kResultKey);
    EXPECT_FALSE(editor.IsProductPurchased(Product("p")));
    // The answer comes from the flag alone; the same product changes from not purchased to
    // purchased without any purchase being made.
    editor.ProductPurchaseStat = true;
    EXPECT_TRUE(editor.IsProductPurchased(Product("p")));
    editor.Init();
    editor.RestorePurchase();
    EXPECT_TRUE(listener.results.empty()) << "init and restore publish nothing";
}

}  // namespace
