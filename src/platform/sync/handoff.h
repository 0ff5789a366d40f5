// A hand-off of exactly one value between two threads, without a buffer:
// Put waits until the other side has taken the value, so a producer that
// finishes early stays parked until its consumer is ready for it. Each side
// is called once; neither waits with a time limit.
//
//   Handoff<std::string> version;
//   std::thread task([&] { version.Put(QueryVersion()); });
//   Print(version.Take());
//   task.join();
#ifndef KX_PLATFORM_SYNC_HANDOFF_H_
#define KX_PLATFORM_SYNC_HANDOFF_H_

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace kx {

template <typename T>
class Handoff {
 public:
  void Put(T value) {
    std::unique_lock<std::mutex> lock(mutex_);
    value_ = std::move(value);
    changed_.notify_all();
    changed_.wait(lock, [this] { return taken_; });
  }

  T Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return value_.has_value(); });
    T value = std::move(*value_);
    value_.reset();
    taken_ = true;
    changed_.notify_all();
    return value;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<T> value_;
  bool taken_ = false;
};

}  // namespace kx

#endif  // KX_PLATFORM_SYNC_HANDOFF_H_
