#pragma once
// Catching what an asynchronous call hands its completion: whether it came,
// the value, or the failure's text (as the user would read it).
#include "Support/Error.h"
#include "Support/Result.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace frondel::test {

template <typename T>
struct Delivery
{
    bool delivered = false;
    std::optional<T> value;
    QString error;
};

// A completion that fills `delivery`; the shared pointer keeps it alive for
// a completion that comes after the test stopped looking.
template <typename T>
std::function<void(Result<T>)> into(std::shared_ptr<Delivery<T>> delivery)
{
    return [delivery](Result<T> result) {
        delivery->delivered = true;
        try {
            delivery->value = std::move(result).get();
        } catch (...) {
            delivery->error = describe(std::current_exception());
        }
    };
}

} // namespace frondel::test
