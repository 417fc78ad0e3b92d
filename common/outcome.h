// "This could not be done, and why": the one way a unit reports a failure
// that its caller handles itself (a picture left out, an issue skipped),
// where a run-time error would end the run. The reason is the message the
// program shows, in its own words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zoxel {

// The reason a step could not be done.
struct Failure {
  std::string Why;
};

// A value, or the reason there is none.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}
  Outcome(Failure failure) : v_(std::move(failure)) {}

  explicit operator bool() const { return v_.index() == 0; }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  // The reason; only when there is no value.
  const std::string& Why() const { return std::get<1>(v_).Why; }

 private:
  std::variant<T, Failure> v_;
};

// Done, or the reason it could not be.
template <>
class Outcome<void> {
 public:
  Outcome() = default;
  Outcome(Failure failure) : why_(std::move(failure.Why)) {}

  explicit operator bool() const { return !why_; }
  const std::string& Why() const { return *why_; }

 private:
  std::optional<std::string> why_;
};

}  // namespace zoxel
