#include "FStorage.h"

#include <algorithm>

void TFObject::Destroy(TFObject *obj)
{
    if (!obj)
        return;
    obj->BeforeDestruction();
    delete obj;
}

TFObject::~TFObject()
{
    // Only still set when an object was deleted without Destroy; its
    // container is intact then, so leaving the list is safe.
    if (FContainer)
        FContainer->Remove(this);
}

void TFObject::AfterConstruction()
{
    if (TFContainer *container = FOwner ? FOwner->AsContainer() : nullptr) {
        container->Add(this);
        FContainer = container;
    }
}

void TFObject::BeforeDestruction()
{
    if (FContainer) {
        TFContainer *container = FContainer;
        FContainer = nullptr;
        container->Remove(this);
    }
}

void TFContainer::Add(TFObject *child)
{
    BeforeAdd(child);
    FChildren.push_back(child);
}

void TFContainer::Remove(TFObject *child)
{
    auto it = std::find(FChildren.begin(), FChildren.end(), child);
    if (it != FChildren.end())
        FChildren.erase(it);
}

void TFContainer::Clear()
{
    // Each child forgets its owner before it is destroyed, so its own
    // destruction never searches this list: clearing stays linear however
    // many children there are. The list keeps the stale references until
    // the loop is done.
    for (std::size_t i = FChildren.size(); i-- > 0;) {
        TFObject *child = FChildren[i];
        child->FOwner = nullptr;
        child->FContainer = nullptr;
        Destroy(child);
    }
    FChildren.clear();
}

void TFContainer::BeforeDestruction()
{
    Clear();
    TFObject::BeforeDestruction();
}

TFContainer::~TFContainer()
{
    // Children still listed here mean the container was deleted without
    // Destroy; free them now so nothing leaks or points back at us.
    Clear();
}
