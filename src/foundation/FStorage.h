// The owned-object tree of the model: an object created with a container as
// its owner joins the container's child list once it is fully constructed and
// leaves it before its destruction starts; destroying or clearing a container
// destroys its children, newest first.
//
// Tree objects are made with TFObject::Create<T>(...) and freed with
// TFObject::Destroy(obj). Plain new/delete from outside the tree classes does
// not compile, so no object can skip the join and leave steps.

#pragma once

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

class TFContainer;

class TFObject
{
public:
    TFObject(const TFObject &) = delete;
    TFObject &operator=(const TFObject &) = delete;

    // Builds an object of class T, runs its Initialize hook and, when the
    // owner is a container, adds it to the owner's children.
    template <class T, class... TArgs> static T *Create(TArgs &&...args)
    {
        T *obj = new T(std::forward<TArgs>(args)...);
        obj->Initialize();
        obj->AfterConstruction();
        return obj;
    }

    // Leaves the owner (a container destroys its children first), then frees
    // the object. Null is allowed.
    static void Destroy(TFObject *obj);

    TFObject *Owner() const { return FOwner; }

    virtual void Initialize() {}

protected:
    explicit TFObject(TFObject *owner) : FOwner(owner) {}
    virtual ~TFObject();

    virtual void AfterConstruction();
    virtual void BeforeDestruction();
    // This object as a container, or null; a virtual call instead of a
    // dynamic_cast for every object made (channels make 100001 points at a
    // time).
    virtual TFContainer *AsContainer() { return nullptr; }

    // Tree objects live on the heap and are reached only through Create and
    // Destroy; these keep outside code from calling new/delete on them.
    static void *operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void *p) noexcept { ::operator delete(p); }

private:
    friend class TFContainer;

    TFObject *FOwner;
    // The owner, when it is a container that listed this object. Taken once
    // the object is constructed and dropped when it leaves the list, so an
    // owner that is no container is never looked at again (it may be gone),
    // and the destructor can still leave the list should a derived class
    // ever delete an object without going through Destroy.
    TFContainer *FContainer = nullptr;
};

class TFContainer : public TFObject
{
public:
    int Count() const { return static_cast<int>(FChildren.size()); }
    // Item 0 is the oldest child. The index must lie in 0..Count()-1.
    TFObject *Items(int index) const { return FChildren.at(static_cast<std::size_t>(index)); }

    virtual void BeforeAdd(TFObject *) {}
    virtual void Add(TFObject *child);
    virtual void Remove(TFObject *child);
    virtual void Clear();

protected:
    explicit TFContainer(TFObject *owner) : TFObject(owner) {}
    ~TFContainer() override;

    void BeforeDestruction() override;
    TFContainer *AsContainer() final { return this; }

private:
    std::vector<TFObject *> FChildren;
};
