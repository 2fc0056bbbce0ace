// The connection point of the EVENts node: five slots, cookies and errors.

#include "AutoEvents.h"
#include "AutoFixture.h"

#include <gtest/gtest.h>

namespace
{

std::shared_ptr<TAutoEventSink> Sink(QString name = {},
                                     const TAutoInterface *declared = &AutoEvents::EventInterface())
{
    return std::make_shared<TAutoCallbackSink>(declared, nullptr, std::move(name));
}

std::vector<std::uint32_t> Cookies(const TAutoObject &node)
{
    std::vector<std::uint32_t> out;
    for (const auto &c : AutoEvents::Connections(node))
        out.push_back(c.Cookie);
    return out;
}

} // namespace

TEST(AutoEvents, FiveSlotsFirstFreeFirstAndErrorsOtherwise)
{
    TAutoHostFixture host;
    const TAutoRef events = Child(NewScpiRoot(), "EVENts");
    ASSERT_TRUE(events);
    TAutoObject &node = *events.Get();
    std::uint32_t cookie = 99;

    // Only a sink that declares the event interface connects.
    EXPECT_EQ(AutoEvents::Advise(node, Sink({}, FindInterface("ISCPI")), cookie),
              AutoResult::CannotConnect);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(AutoEvents::Advise(node, nullptr, cookie), AutoResult::CannotConnect);

    for (std::uint32_t i = 1; i <= 5; ++i) {
        ASSERT_EQ(AutoEvents::Advise(node, Sink(QString::number(i)), cookie), AutoResult::Ok);
        EXPECT_EQ(cookie, i);
    }
    EXPECT_EQ(AutoEvents::Advise(node, Sink(), cookie), AutoResult::AdviseLimit);
    EXPECT_EQ(AutoEvents::Unadvise(node, 3), AutoResult::Ok);
    EXPECT_EQ(Cookies(node), (std::vector<std::uint32_t>{1, 2, 4, 5}));
    ASSERT_EQ(AutoEvents::Advise(node, Sink(QStringLiteral("again")), cookie), AutoResult::Ok);
    EXPECT_EQ(cookie, 3u);
    EXPECT_EQ(AutoEvents::Connections(node)[2].Sink->Name(), QStringLiteral("again"));

    // Cookies that name no occupied slot.
    EXPECT_EQ(AutoEvents::Unadvise(node, 3), AutoResult::Ok);
    for (std::uint32_t bad : {0u, 3u, 6u, 0xFFFFFFFFu})
        EXPECT_EQ(AutoEvents::Unadvise(node, bad), AutoResult::NoConnection) << bad;
    EXPECT_EQ(AutoResult::NoConnection, AutoResult::FromCode(0));

    // A client that leaves frees its slots on every node.
    const TAutoRef other = Child(NewScpiRoot(), "EVENts");
    AutoEvents::Advise(*other.Get(), Sink(QStringLiteral("2")), cookie);
    AutoEvents::UnadviseWhere(
        [](const TAutoEventSink &s) { return s.Name() == QStringLiteral("2"); });
    EXPECT_EQ(Cookies(node), (std::vector<std::uint32_t>{1, 4, 5}));
    EXPECT_TRUE(Cookies(*other.Get()).empty());

    // Only the EVENts node has a connection point.
    const TAutoRef root = NewScpiRoot();
    EXPECT_EQ(AutoEvents::Advise(*root.Get(), Sink(), cookie), AutoResult::NoInterface);
    EXPECT_EQ(AutoEvents::Unadvise(*root.Get(), 1), AutoResult::NoInterface);
    EXPECT_TRUE(AutoEvents::Connections(*root.Get()).empty());
}

// Sinks are called in slot order; one that advises another or unadvises
// itself from its handler changes the next event, not this one.
TEST(AutoEvents, SinksHearInSlotOrderAndMayChangeTheSlots)
{
    TAutoHostFixture host;
    host.Scanner->OnStateNotify = nullptr;
    const TAutoRef events = Child(NewScpiRoot(), "EVENts");
    TAutoObject &node = *events.Get();
    std::vector<int> heard;
    std::uint32_t first = 0, cookie = 0;
    auto add = [&](int who, std::function<void()> also = {}) {
        AutoEvents::Advise(node,
                           std::make_shared<TAutoCallbackSink>(&AutoEvents::EventInterface(),
                                                               [&heard, who, also](std::int32_t d) {
                                                                   heard.push_back(who * 10 + d);
                                                                   if (also)
                                                                       also();
                                                               }),
                           cookie);
    };
    add(1, [&] { AutoEvents::Unadvise(node, first); });
    first = cookie;
    add(2);
    ASSERT_EQ(Put(events, "STATe", TAutoValue::Bool(true)).Hr, AutoResult::Ok);
    // The fixture is in Hold and ready: HOLD then CONNect; the first sink
    // left after its HOLD.
    EXPECT_EQ(heard, (std::vector<int>{13, 23, 24}));
    EXPECT_TRUE(Get(events, "STATe").Value.AsBool());
    Put(events, "STATe", TAutoValue::Bool(false));
    EXPECT_FALSE(host.Scanner->OnStateNotify);
}
