#pragma once
// A value or the exception that prevented it, for handing results across
// threads. A pool task catches everything into a Result; the GUI-thread
// continuation calls get() inside an ordinary try, so synchronous and
// asynchronous code catch alike.
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace frondel {

template <typename T>
class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(std::exception_ptr error) : m_error(std::move(error)) {}

    // Runs fn and captures its value or its exception.
    template <typename Fn>
    static Result capture(Fn &&fn)
    {
        try {
            return Result(std::forward<Fn>(fn)());
        } catch (...) {
            return Result(std::current_exception());
        }
    }

    bool hasValue() const { return m_value.has_value(); }
    std::exception_ptr error() const { return m_error; }

    // The value, or rethrows the captured exception.
    T &get() &
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    T get() &&
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template <>
class Result<void>
{
public:
    Result() = default;
    Result(std::exception_ptr error) : m_error(std::move(error)) {}

    template <typename Fn>
    static Result capture(Fn &&fn)
    {
        try {
            std::forward<Fn>(fn)();
            return Result();
        } catch (...) {
            return Result(std::current_exception());
        }
    }

    bool hasValue() const { return !m_error; }
    std::exception_ptr error() const { return m_error; }
    void get() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::exception_ptr m_error;
};

} // namespace frondel
