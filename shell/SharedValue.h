// A value that both the window's thread and the link thread read and write
// (the port the search is on, the Hold button): atomic, yet copied and
// assigned like the plain value, so the settings stay a plain struct.
#pragma once

#include <atomic>

namespace orvane {

template <typename T>
class SharedValue {
 public:
  SharedValue(T value = T()) : value_(value) {}
  SharedValue(const SharedValue& other) : value_(other) {}
  SharedValue& operator=(const SharedValue& other) { return *this = static_cast<T>(other); }
  SharedValue& operator=(T value) {
    value_.store(value);
    return *this;
  }
  operator T() const { return value_.load(); }

 private:
  std::atomic<T> value_;
};

}  // namespace orvane
