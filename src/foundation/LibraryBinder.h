// Binding optional libraries at run time: the program starts without them,
// and a feature whose library is missing is simply unavailable.

#pragma once

#include <functional>
#include <initializer_list>

// One function-pointer variable and the exported name to fill it from.
class TLibraryEntry
{
public:
    template <class F>
    TLibraryEntry(F **variable, const char *name)
        : FStore([variable](void *address) { *variable = reinterpret_cast<F *>(address); }),
          FName(name)
    {
    }

    const char *Name() const { return FName; }
    void Store(void *address) const { FStore(address); }

private:
    std::function<void(void *)> FStore;
    const char *FName;
};

// Loads the library by file name (dlopen's search order; a path is taken as
// is) into module, also when that fails (null), and fills the variables in
// order. False when the library does not load (no variable touched) or at
// the first entry that is missing: that variable becomes null, the later
// ones keep what they held, and the library stays loaded. Never raises.
bool BindLibrary(void *&module, const char *library, std::initializer_list<TLibraryEntry> entries);
