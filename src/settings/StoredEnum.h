#pragma once

#include <QLatin1String>
#include <QString>

#include <QStringView>

#include <cstddef>
#include <initializer_list>

class Preferences;

// Logs, under `tag`, that the stored value of `key` is unreadable and the
// default is used.
void reportBadStoredValue(QStringView tag, const QString &key);

// The text stored under `key` when it is one of `known`. Absent or unknown
// texts read as empty, so the record's default applies; an unknown one is
// reported under `tag`.
QString knownStoredText(const Preferences &prefs, const QString &key, std::initializer_list<const char *> known,
                        QStringView tag);

// One value of a settings enumeration: the text it is stored as and its name
// in enumText() ("Type.name").
template <class E>
struct EnumText {
    E value;
    const char *stored;
    const char *name;
};

// The stored text of `value`; `fallback` for a value the table lacks.
template <class E, std::size_t N>
QString storedTextIn(const EnumText<E> (&table)[N], E value, const char *fallback)
{
    for (const EnumText<E> &row : table) {
        if (row.value == value)
            return QString::fromLatin1(row.stored);
    }
    return QString::fromLatin1(fallback);
}

// The value stored as `text` (exact spelling); `fallback` for any other text.
template <class E, std::size_t N>
E valueOfStored(const EnumText<E> (&table)[N], const QString &text, E fallback)
{
    for (const EnumText<E> &row : table) {
        if (text == QLatin1String(row.stored))
            return row.value;
    }
    return fallback;
}

// "Type.name" of `value`; empty for a value the table lacks.
template <class E, std::size_t N>
QString enumTextIn(const char *type, const EnumText<E> (&table)[N], E value)
{
    for (const EnumText<E> &row : table) {
        if (row.value == value)
            return QLatin1String(type) + QLatin1Char('.') + QLatin1String(row.name);
    }
    return {};
}
