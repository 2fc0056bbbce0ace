// The data files compiled into the program (translation table, emulation
// data, firmware images), found by name.

#pragma once

#include <cstddef>

struct TEmbeddedResource
{
    const char *Name;
    const unsigned char *Data;
    std::size_t Size;
};

// The resource of that name (compared without regard to case), or null.
const TEmbeddedResource *FindEmbeddedResource(const char *name);
