#pragma once

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace kavu::test {

// Every property a view publishes to QML (its own class's and those of the
// classes between it and QObject's), read as QML reads them.
inline QVariantMap publishedProperties(const QObject& view)
{
    QVariantMap values;
    const QMetaObject* meta = view.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        values.insert(QString::fromLatin1(property.name()), property.read(&view));
    }
    return values;
}

// QML reads a property many times a frame: every read gives `expected`.
template <typename Read>
void expectReadsAlike(const Read& read, const QVariantMap& expected)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(read(), expected) << "read " << i;
}

// A change nobody announced shows in none of the properties: one that shows
// it, the view read from its source on its own.
inline void expectNothingMoved(const QVariantMap& before, const QVariantMap& unannounced)
{
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        EXPECT_EQ(unannounced.value(it.key()), it.value()) << it.key().toStdString() << " read its source itself";
}

} // namespace kavu::test
