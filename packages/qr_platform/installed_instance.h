#pragma once

#include <memory>
#include <utility>

// The process-wide object behind one of the platform interfaces: the one installed
// last, or, until one is, the default that `makeDefault` builds on first use. Tests
// and other platforms install their own.
template<typename Interface>
class InstalledInstance {
public:
    template<typename MakeDefault>
    static Interface &get(MakeDefault makeDefault)
    {
        std::unique_ptr<Interface> &held = slot();
        if (!held)
            held = makeDefault();
        return *held;
    }

    static void install(std::unique_ptr<Interface> instance) { slot() = std::move(instance); }

private:
    static std::unique_ptr<Interface> &slot()
    {
        static std::unique_ptr<Interface> held;
        return held;
    }
};
