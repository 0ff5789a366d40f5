#include "platform/sync/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kx {
namespace {

TEST(HandoffTest, PutWaitsUntilTheValueIsTaken) {
  Handoff<std::string> handoff;
  std::atomic<bool> put_returned{false};
  std::thread producer([&] {
    handoff.Put("ready");
    put_returned = true;
  });
  // The producer has had time to hand over; without a taker it must still wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(put_returned);
  EXPECT_EQ(handoff.Take(), "ready");
  producer.join();
  EXPECT_TRUE(put_returned);
}

TEST(HandoffTest, TakerChoosesTheOrderWhateverOrderTheValuesArrive) {
  Handoff<std::vector<std::string>> first;
  Handoff<std::string> second;
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.Put({"a", "b"});
  });
  std::thread early([&] { second.Put("c"); });
  EXPECT_EQ(first.Take(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(second.Take(), "c");
  late.join();
  early.join();
}

TEST(HandoffTest, TakeWaitsForAValueThatComesLater) {
  Handoff<int> handoff;
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    handoff.Put(7);
  });
  EXPECT_EQ(handoff.Take(), 7);
  producer.join();
}

}  // namespace
}  // namespace kx
