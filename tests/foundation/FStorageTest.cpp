/*
 * Checks who destroys what, and in which order, in a tree of objects that are created with an
 * owner. The test classes override the destruction step and write to a TEventLog, which the tests
 * then compare with the expected order. The objects keep only a pointer to that log, so each test
 * declares it before creating them and destroys them before it goes out of scope.
 */
#include "FStorage.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Destroyed and HadOwner get one entry each per destruction step, so the same index in both
// belongs to the same object.
struct TEventLog
{
    std::vector<std::string> Destroyed;
    std::vector<bool> HadOwner; // owner seen by each destruction step
    int RemoveCalls = 0;
};

class TLeaf : public TFObject
{
public:
    TLeaf(TFObject *owner, std::string name, TEventLog *log)
        : TFObject(owner), FName(std::move(name)), FLog(log)
    {
    }

protected:
    // Logs before calling the base step, so the owner is noted as it was when destruction began.
    void BeforeDestruction() override
    {
        FLog->Destroyed.push_back(FName);
        FLog->HadOwner.push_back(Owner() != nullptr);
        TFObject::BeforeDestruction();
    }

private:
    std::string FName;
    TEventLog *FLog;
};

// Keeps no log, so the test with very many children does not fill one up.
class TPlainLeaf : public TFObject
{
public:
    explicit TPlainLeaf(TFObject *owner) : TFObject(owner) {}
};

class TBox : public TFContainer
{
public:
    TBox(TFObject *owner, std::string name, TEventLog *log)
        : TFContainer(owner), FName(std::move(name)), FLog(log)
    {
    }

    // Counts calls from the tests as well as from the library, so a test that expects 0 must not
    // call Remove itself.
    void Remove(TFObject *child) override
    {
        ++FLog->RemoveCalls;
        TFContainer::Remove(child);
    }

protected:
    void BeforeDestruction() override
    {
        // Run first, this puts the children's names into the log ahead of the box's own.
        TFContainer::BeforeDestruction(); // children first
        FLog->Destroyed.push_back(FName);
        FLog->HadOwner.push_back(Owner() != nullptr);
    }

private:
    std::string FName;
    TEventLog *FLog;
};

} // namespace

TEST(OwnedObjectTree, ContainerDestroysChildrenNewestFirstWithoutCallingBack)
{
    TEventLog log;
    auto *box = TFObject::Create<TBox>(nullptr, "box", &log);
    for (const char *name : {"A", "B", "C"})
        TFObject::Create<TLeaf>(box, name, &log);
    ASSERT_EQ(box->Count(), 3);

    TFObject::Destroy(box);

    EXPECT_EQ(log.Destroyed, (std::vector<std::string>{"C", "B", "A", "box"}));
    // The leaves were created with box as owner but no longer see one here: the container lets go
    // of each child before destroying it. The last entry is the box, which never had an owner.
    EXPECT_EQ(log.HadOwner, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(log.RemoveCalls, 0) << "children must not search the list they are cleared from";
}

TEST(OwnedObjectTree, DestroyingAChildLeavesTheOthersInOrder)
{
    TEventLog log;
    auto *box = TFObject::Create<TBox>(nullptr, "box", &log);
    auto *a = TFObject::Create<TLeaf>(box, "A", &log);
    auto *b = TFObject::Create<TLeaf>(box, "B", &log);
    auto *c = TFObject::Create<TLeaf>(box, "C", &log);

    TFObject::Destroy(b);

    ASSERT_EQ(box->Count(), 2);
    EXPECT_EQ(box->Items(0), a);
    EXPECT_EQ(box->Items(1), c);
    // Destroyed on its own, a child still sees its owner during the step, unlike one that goes
    // down with its container.
    EXPECT_EQ(log.HadOwner, std::vector<bool>{true});
    // Takes a and c along, so they must not be destroyed separately.
    TFObject::Destroy(box);
}

TEST(OwnedObjectTree, NestedTreeIsDestroyedDepthFirstNewestFirst)
{
    TEventLog log;
    auto *root = TFObject::Create<TBox>(nullptr, "root", &log);
    TFObject::Create<TLeaf>(root, "a", &log);
    auto *inner = TFObject::Create<TBox>(root, "inner", &log);
    TFObject::Create<TLeaf>(inner, "i1", &log);
    TFObject::Create<TLeaf>(inner, "i2", &log);
    TFObject::Create<TLeaf>(root, "b", &log);

    // The root works from its newest child back: b, then inner, which first clears i2 and i1 and
    // then logs itself, then a, and the root last.
    TFObject::Destroy(root);

    EXPECT_EQ(log.Destroyed,
              (std::vector<std::string>{"b", "i2", "i1", "inner", "a", "root"}));
}

TEST(OwnedObjectTree, OwnerThatIsNoContainerStaysAPlainReference)
{
    TEventLog log;
    auto *owner = TFObject::Create<TLeaf>(nullptr, "owner", &log);
    auto *child = TFObject::Create<TLeaf>(owner, "child", &log);

    // A TLeaf keeps no list of children, so child survives its owner and has to be destroyed by
    // hand below.
    TFObject::Destroy(owner);
    EXPECT_EQ(log.Destroyed, std::vector<std::string>{"owner"});
    EXPECT_EQ(child->Owner(), owner); // a plain reference, never followed again

    // An ownerless object lives until it is destroyed explicitly.
    TFObject::Destroy(TFObject::Create<TLeaf>(nullptr, "free", &log));
    EXPECT_EQ(log.Destroyed.back(), "free");
    // Destroying the child must not touch its (gone) non-container owner.
    TFObject::Destroy(child);
}

TEST(OwnedObjectTree, AddAndRemoveKeepDuplicatesAndOrder)
{
    TEventLog log;
    auto *box = TFObject::Create<TBox>(nullptr, "box", &log);
    auto *other = TFObject::Create<TBox>(nullptr, "other", &log);
    auto *a = TFObject::Create<TLeaf>(other, "A", &log);
    auto *b = TFObject::Create<TLeaf>(other, "B", &log);

    // The list is plain bookkeeping: an object added twice is there twice,
    // removing takes the first occurrence, and an unknown object is ignored.
    box->Add(a);
    box->Add(b);
    box->Add(a);
    // The list goes from a, b, a to b, a.
    box->Remove(a);
    ASSERT_EQ(box->Count(), 2);
    EXPECT_EQ(box->Items(0), b);
    EXPECT_EQ(box->Items(1), a);
    box->Remove(box);
    EXPECT_EQ(box->Count(), 2);

    // Both leaves belong to other as well. Left in box's list, they would be destroyed with box
    // while other still lists them.
    box->Remove(a);
    box->Remove(b);
    TFObject::Destroy(box);
    TFObject::Destroy(other);
    // Taking the leaves out of box did not take them out of other, which destroys them newest
    // first.
    EXPECT_EQ(log.Destroyed, (std::vector<std::string>{"box", "B", "A", "other"}));
}

TEST(OwnedObjectTree, ClearingManyChildrenMakesNoRemoveCalls)
{
    TEventLog log;
    auto *box = TFObject::Create<TBox>(nullptr, "box", &log);
    // If each child searched the list from the front while it was cleared from the back, this
    // would take about 100001 * 50000, or five billion, comparisons.
    for (int i = 0; i < 100001; ++i)
        TFObject::Create<TPlainLeaf>(box);
    box->Clear();
    EXPECT_EQ(box->Count(), 0);
    EXPECT_EQ(log.RemoveCalls, 0);
    // Clear emptied the box but left the box itself alive, so it still needs its own Destroy.
    TFObject::Destroy(box);
}
