/*
 * Checks a stored text against the spellings the caller accepts, warning about unknown ones.
 */
#include "settings/StoredEnum.h"

#include "core/Log.h"
#include "core/Preferences.h"

void reportBadStoredValue(QStringView tag, const QString &key)
{
    Log::warn(tag, QStringLiteral("El valor guardado de \"%1\" no es válido; se usa el valor por defecto.").arg(key));
}

QString knownStoredText(const Preferences &prefs, const QString &key, std::initializer_list<const char *> known,
                        QStringView tag)
{
    const std::optional<QString> text = prefs.readString(key);
    if (!text)
        return {};
    // The match is case-sensitive: with "dark" known, a stored "Dark" is reported and reads as
    // empty.
    for (const char *name : known) {
        if (*text == QLatin1String(name))
            return *text;
    }
    reportBadStoredValue(tag, key);
    return {};
}
