// Cleanup that runs however a scope ends, without ever raising out of a destructor.
//
// Finally runs a function when the scope ends, also when an error leaves it. It takes only
// functions declared noexcept (checked when it is compiled), since an error out of a destructor
// while another one unwinds ends the process: it is for cleanup that cannot fail (putting a saved
// value back).
//
// TryFinally is for cleanup that does real work and can fail (closing a window, committing,
// reopening a file): it runs the body, then the cleanup. When the body succeeds, an error of the
// cleanup reaches the caller; when the body raises, the cleanup still runs, and the body's error
// is the one the caller hears of (the cleanup's own error is dropped). Any thread.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace rtl {

template <class F>
class Finally {
    static_assert(std::is_nothrow_invocable_v<F&>,
                  "Finally takes noexcept cleanup only; use TryFinally for cleanup that can fail");

  public:
    explicit Finally(F f) : f_(std::move(f)) {}
    ~Finally() { f_(); }
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;

  private:
    F f_;
};

template <class Body, class Cleanup>
decltype(auto) TryFinally(Body&& body, Cleanup&& cleanup) {
    using Result = std::invoke_result_t<Body&>;
    const auto cleanUpAfterError = [&cleanup]() noexcept {
        try {
            std::invoke(cleanup);
        } catch (...) {
            // The body's error is already on its way to the caller; it is the one that counts.
        }
    };
    if constexpr (std::is_void_v<Result>) {
        try {
            std::invoke(body);
        } catch (...) {
            cleanUpAfterError();
            throw;
        }
        std::invoke(cleanup);
    } else {
        Result result = [&]() -> Result {
            try {
                return std::invoke(body);
            } catch (...) {
                cleanUpAfterError();
                throw;
            }
        }();
        std::invoke(cleanup);
        return result;
    }
}

}  // namespace rtl
