// Finally: runs a function when the scope ends, also when an error leaves it. The function must not
// raise. Any thread.
#pragma once

#include <utility>

namespace rtl {

template <class F>
class Finally {
  public:
    explicit Finally(F f) : f_(std::move(f)) {}
    ~Finally() { f_(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

  private:
    F f_;
};

}  // namespace rtl
