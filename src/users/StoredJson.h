#pragma once

#include <QJsonValue>
#include <QString>

class Preferences;

// A stored JSON text read for a list or map preference.
struct StoredJson {
    bool ok = false;
    QJsonValue value;
    QString error;
};
StoredJson parseStoredJson(const QString &text, bool wantArray);
// Copies the unreadable text under "<key>_unreadable" so no later save loses it.
void keepUnreadable(Preferences &prefs, const QString &key);
