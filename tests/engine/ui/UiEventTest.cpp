// UiEvent listener lists: order, and listeners that add, remove or re-fire while running.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ui/UiEvent.h"

namespace {

using engine::ListenerId;
using engine::UiEvent;
using Calls = std::vector<std::string>;

TEST(UiEvent, ListenersRunInOrderAndCanBeRemovedById) {
    UiEvent<int> e;
    Calls calls;
    e.AddListener([&](int v) { calls.push_back("a" + std::to_string(v)); });
    ListenerId b = e.AddListener([&](int v) { calls.push_back("b" + std::to_string(v)); });
    e.AddListener([&](int v) { calls.push_back("c" + std::to_string(v)); });
    e.Invoke(1);
    EXPECT_TRUE(e.RemoveListener(b));
    EXPECT_FALSE(e.RemoveListener(b));
    e.Invoke(2);
    EXPECT_EQ(calls, (Calls{"a1", "b1", "c1", "a2", "c2"}));
    EXPECT_EQ(e.ListenerCount(), 2u);
}

TEST(UiEvent, ListenersMutatingTheListDuringInvocationAreSafe) {
    UiEvent<> e;
    Calls calls;
    ListenerId later = 0;
    // A capture too big for std::function's inline buffer, so a moved or freed listener
    // would show up under the sanitizers.
    auto big = std::make_shared<std::string>(200, 'x');
    ListenerId self = 0;
    self = e.AddListener([&, big] {
        calls.push_back("self");
        e.RemoveListener(self);                            // removes itself...
        e.AddListener([&] { calls.push_back("added"); });  // ...adds one for next time...
        e.RemoveListener(later);                           // ...and drops a later one
        calls.push_back("self still runs " + std::to_string(big->size()));
    });
    later = e.AddListener([&] { calls.push_back("later"); });
    e.AddListener([&] { calls.push_back("last"); });
    e.Invoke();
    EXPECT_EQ(calls, (Calls{"self", "self still runs 200", "last"}));
    calls.clear();
    e.Invoke();
    EXPECT_EQ(calls, (Calls{"last", "added"}));
}

TEST(UiEvent, RemoveAllAndNestedInvocationDuringInvocation) {
    UiEvent<int> e;
    Calls calls;
    e.AddListener([&](int depth) {
        calls.push_back("a" + std::to_string(depth));
        if (depth == 0) e.Invoke(1);  // re-fires, as a slider listener setting the value may
    });
    e.AddListener([&](int depth) {
        calls.push_back("b" + std::to_string(depth));
        if (depth == 1) e.RemoveAllListeners();
    });
    e.AddListener([&](int depth) { calls.push_back("c" + std::to_string(depth)); });
    e.Invoke(0);
    // The nested call clears the list: nothing after b1 runs, in either invocation.
    EXPECT_EQ(calls, (Calls{"a0", "a1", "b1"}));
    EXPECT_EQ(e.ListenerCount(), 0u);
    calls.clear();
    e.Invoke(0);
    EXPECT_TRUE(calls.empty());
}

TEST(UiEvent, CopiesStartWithoutListeners) {
    UiEvent<> e;
    int n = 0;
    e.AddListener([&] { ++n; });
    UiEvent<> copy(e);
    copy.Invoke();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(copy.ListenerCount(), 0u);
}

}  // namespace
