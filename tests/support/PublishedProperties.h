#pragma once

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>
#include <QVariantMap>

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

} // namespace kavu::test
