/*
 * Parses stored JSON text and checks that its root is the list or object the caller expects, and
 * sets unreadable text aside before a save replaces it.
 */
#include "users/StoredJson.h"

#include "core/Log.h"
#include "core/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

StoredJson parseStoredJson(const QString &text, bool wantArray)
{
    StoredJson out;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        out.error = err.errorString();
        return out;
    }
    // Valid JSON of the wrong kind is an error too: "[]" fails when an object is wanted.
    if (wantArray ? !doc.isArray() : !doc.isObject()) {
        out.error = wantArray ? QStringLiteral("no es una lista") : QStringLiteral("no es un objeto");
        return out;
    }
    out.ok = true;
    out.value = wantArray ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    return out;
}

void keepUnreadable(Preferences &prefs, const QString &key)
{
    const QString aside = key + QStringLiteral("_unreadable");
    // Call this before overwriting `key`, since it copies what is stored now. A missing key writes
    // nothing, and an earlier copy is replaced.
    if (const auto text = prefs.readString(key)) {
        prefs.setString(aside, *text);
        Log::warn(QStringLiteral("PREFS"), QStringLiteral("Copia del valor ilegible de \"%1\" guardada en \"%2\"").arg(key, aside));
    }
}
