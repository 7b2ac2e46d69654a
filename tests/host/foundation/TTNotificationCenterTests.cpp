/*
 * Checks whom a notification centre tells, in what order and on which thread. A handler is
 * registered for a name and an optional sender, and the returned token ends that registration on
 * remove() or destruction, so tests keep tokens in named variables. A post runs the matching
 * handlers on the posting thread, and a handler may add or remove registrations meanwhile.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/foundation/TTNotificationCenter.h"
#include "host/foundation/TTObject.h"

TEST(TTNotificationCenter, MatchesByNameAndOptionalSenderInRegistrationOrder) {
    TTNotificationCenter center;
    TTObject screen, other;
    std::vector<std::string> told;
    auto byName = center.addObserver("DidRewrap", nullptr, [&](const TTNotification& n) {
        told.push_back("byName " + n.userInfo.at("lines").description());
    });
    auto bySender = center.addObserver("DidRewrap", &screen, [&](const TTNotification& n) {
        EXPECT_EQ(n.object, &screen);
        told.push_back("bySender");
    });
    auto everything = center.addObserver("", nullptr, [&](const TTNotification& n) { told.push_back("any " + n.name); });

    center.post("DidRewrap", &screen, TTValue::Dictionary{{"lines", 3}});
    center.post("DidRewrap", &other, TTValue::Dictionary{{"lines", 4}});
    // The sender fits bySender, but the name does not; both have to match.
    center.post("DidBeep", &screen);
    EXPECT_EQ(told, (std::vector<std::string>{"byName 3", "bySender", "any DidRewrap", "byName 4", "any DidRewrap",
                                              "any DidBeep"}));
}

TEST(TTNotificationCenter, TokensRemoveThemselvesEvenWhileBeingTold) {
    TTNotificationCenter center;
    int first = 0, second = 0, late = 0;
    // Declared ahead of the handler, which captures the tokens by reference and uses them only
    // once a post runs.
    TTNotificationObserver secondToken;
    TTNotificationObserver lateToken;
    TTNotificationObserver firstToken = center.addObserver("N", nullptr, [&](const TTNotification&) {
        ++first;
        secondToken.remove();  // not told after this
        firstToken.remove();   // removing itself
        lateToken = center.addObserver("N", nullptr, [&](const TTNotification&) { ++late; });
    });
    secondToken = center.addObserver("N", nullptr, [&](const TTNotification&) { ++second; });
    center.post("N");
    center.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(late, 1);  // added during the first post, told from the second on
    {
        // The token dies at the end of this block, so the next post no longer reaches the handler
        // and first stays 1.
        auto scoped = center.addObserver("N", nullptr, [&](const TTNotification&) { ++first; });
    }
    center.post("N");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(late, 2);

    // A token may outlive its centre.
    TTNotificationObserver orphan;
    {
        TTNotificationCenter shortLived;
        orphan = shortLived.addObserver("N", nullptr, [](const TTNotification&) {});
    }
    orphan.remove();
}

TEST(TTNotificationCenter, DeliveredOnThePostingThreadAndRemovalWaitsForARunningCall) {
    TTNotificationCenter center;
    std::atomic<bool> inHandler{false}, release{false}, handlerDone{false};
    std::thread::id handlerThread;
    auto token = center.addObserver("N", nullptr, [&](const TTNotification&) {
        handlerThread = std::this_thread::get_id();
        inHandler = true;
        while (!release) std::this_thread::yield();
        handlerDone = true;
    });
    std::thread poster([&] { center.post("N"); });
    while (!inHandler) std::this_thread::yield();
    // Removal gets its own thread because it waits for the handler, which waits for release;
    // called on the main thread it would block the line that sets release.
    std::thread remover([&] {
        token.remove();
        EXPECT_TRUE(handlerDone);  // remove() returned only after the running call ended
    });
    release = true;
    remover.join();
    // Compared before the join, since get_id() on a joined std::thread no longer names the thread.
    EXPECT_EQ(handlerThread, poster.get_id());
    poster.join();
}
