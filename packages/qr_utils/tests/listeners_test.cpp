#include "qr_utils/listeners.h"

#include <gtest/gtest.h>

#include <QStringList>

TEST(ListenersTest, EachRegistrationHearsUntilItGoesWhateverTheOthersDo)
{
    Listeners<int> listeners;
    QStringList heard;
    ListenerRegistration second;
    ListenerRegistration added;
    // The first listener drops the second and adds a third during the first report.
    const ListenerRegistration first = listeners.add([&](int value) {
        heard << QStringLiteral("first %1").arg(value);
        if (value == 1) {
            second.reset();
            added = listeners.add([&](int v) { heard << QStringLiteral("added %1").arg(v); });
        }
    });
    second = listeners.add([&](int value) { heard << QStringLiteral("second %1").arg(value); });
    EXPECT_FALSE(listeners.add({})); // an empty function registers nothing

    listeners.notify(1);
    listeners.notify(2);
    EXPECT_EQ(heard, (QStringList{"first 1", "first 2", "added 2"}));

    // A listener dropping its own registration while it is called ends safely.
    ListenerRegistration self;
    self = listeners.add([&](int) { self.reset(); heard << QStringLiteral("self"); });
    listeners.notify(3);
    listeners.notify(4);
    EXPECT_EQ(heard.count(QStringLiteral("self")), 1);
    EXPECT_FALSE(listeners.isEmpty());
    added.reset();
    const ListenerRegistration copy = first;
    EXPECT_FALSE(listeners.isEmpty());
}
