/*
 * Keeps the process-wide count of live nodes, raised and lowered by the constructor and
 * destructor, and the index path each node stores.
 */
#include "AutoObject.h"

namespace
{
int ActiveCount = 0;
void (*LastReleaseHook)() = nullptr;
} // namespace

int AutoServer::ActiveObjects()
{
    return ActiveCount;
}

void AutoServer::SetLastReleaseHook(void (*hook)())
{
    LastReleaseHook = hook;
}

TAutoObject::TAutoObject(const TAutoInterface &iface) : FInterface(&iface)
{
    ++ActiveCount;
}

TAutoObject::~TAutoObject()
{
    if (--ActiveCount == 0 && LastReleaseHook)
        LastReleaseHook();
}

void TAutoObject::SetIndices(const int *indices, int count)
{
    // Starting from zero makes the new indices replace the old; those past MaxIndices are dropped
    // silently.
    FIndexCount = 0;
    for (int i = 0; i < count && i < MaxIndices; ++i)
        FIndex[FIndexCount++] = indices[i];
}

void TAutoObject::AppendIndex(int index)
{
    if (FIndexCount < MaxIndices)
        FIndex[FIndexCount++] = index;
}
