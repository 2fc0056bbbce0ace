/*
 * Opens a shared library and looks up its functions in turn for the caller's pointers.
 */
#include "LibraryBinder.h"

#include <dlfcn.h>

bool BindLibrary(void *&module, const char *library, std::initializer_list<TLibraryEntry> entries)
{
    // RTLD_NOW makes unresolved symbols fail here instead of at a later call.
    module = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return false;
    for (const TLibraryEntry &entry : entries) {
        void *address = ::dlsym(module, entry.Name());
        entry.Store(address);
        if (!address)
            return false;
    }
    return true;
}
