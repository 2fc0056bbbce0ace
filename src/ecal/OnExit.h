// Runs a clean-up on every way out of a scope.

#pragma once

#include <utility>

template <class F> class TOnExit
{
public:
    explicit TOnExit(F f) : FAction(std::move(f)) {}
    ~TOnExit() { FAction(); }
    TOnExit(const TOnExit &) = delete;
    TOnExit &operator=(const TOnExit &) = delete;

private:
    F FAction;
};
