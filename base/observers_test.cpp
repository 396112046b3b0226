/*
 * Tests Observers for notification order, removal, and changes made from inside a notification,
 * and CancelToken for running each callback once.
 */
#include "base/observers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cancel_token.h"

namespace zelvora::base {
namespace {

TEST(Observers, NotifiesInSubscriptionOrderUntilUnsubscribed) {
  Observers<std::string, int> list;
  std::vector<std::string> heard;
  const auto a = list.subscribe([&](const std::string& s, const int& n) { heard.push_back("a:" + s + std::to_string(n)); });
  list.subscribe([&](const std::string& s, const int&) { heard.push_back("b:" + s); });
  list.notify("x", 1);
  list.unsubscribe(a);
  list.unsubscribe(a);  // twice is harmless
  list.unsubscribe(999);
  list.notify("y", 2);
  // a is heard only in the first notification, and removing it twice or removing an id never
  // issued leaves b subscribed.
  EXPECT_EQ(heard, (std::vector<std::string>{"a:x1", "b:x", "b:y"}));
  EXPECT_EQ(list.size(), 1U);
}

TEST(Observers, SubscribersMayChangeTheListWhileBeingNotified) {
  Observers<int> list;
  std::vector<std::string> heard;
  Observers<int>::Id second = 0;
  Observers<int>::Id self = 0;
  // The first subscriber removes itself and the next one, and adds a new one.
  self = list.subscribe([&](const int& n) {
    heard.push_back("first" + std::to_string(n));
    list.unsubscribe(self);
    list.unsubscribe(second);
    list.subscribe([&](const int& m) { heard.push_back("late" + std::to_string(m)); });
  });
  second = list.subscribe([&](const int& n) { heard.push_back("second" + std::to_string(n)); });
  list.subscribe([&](const int& n) { heard.push_back("third" + std::to_string(n)); });

  // notify copies the list before calling anyone, so "late" is missing from this copy; "second" is
  // still in the copy but marked inactive, so it is skipped.
  list.notify(1);  // "second" was removed before its turn; "late" joins from the next notification
  list.notify(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"first1", "third1", "third2", "late2"}));
}

TEST(CancelToken, RunsCallbacksOnceAndAtOnceWhenAlreadyCancelled) {
  CancelToken token;
  int early = 0;
  int removed = 0;
  token.onCancel([&] { ++early; });
  const auto id = token.onCancel([&] { ++removed; });
  token.removeCallback(id);
  EXPECT_FALSE(token.cancelled());
  token.cancel();
  // A second cancel runs nothing again, which the count of one for early checks.
  token.cancel();
  EXPECT_TRUE(token.cancelled());
  EXPECT_EQ(early, 1);
  EXPECT_EQ(removed, 0);
  int late = 0;
  // A callback added after cancellation runs at once inside onCancel.
  token.onCancel([&] { ++late; });
  EXPECT_EQ(late, 1);
}

}  // namespace
}  // namespace zelvora::base
