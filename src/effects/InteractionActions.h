#pragma once

#include <QHash>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <optional>

// What an interaction action shows: the centre emoji, the phrase after the
// sender's nick, the banner colour, the rising burst's emoji and whether the
// notice shakes.
struct InteractionAction {
    QString emoji;
    QString text;
    QRgb colour = 0;
    QStringList particles; // never empty
    bool shake = false;
    bool operator==(const InteractionAction &) const = default;
};

// The fixed table, keyed by the action key the session reports.
const QHash<QString, InteractionAction> &interactionActions();
std::optional<InteractionAction> interactionActionFor(const QString &key);
