#pragma once

#include "settings/ThemePalette.h"

#include <QList>
#include <QString>

#include <optional>

// A look for the message rows: rows take the first colour for nicks, the
// third for time stamps and the font when one is given; "default" changes
// nothing.
struct ChatStylePreset {
    QString id;
    QString label;
    QString emoji;
    Argb colours[3] = {0, 0, 0};
    std::optional<Argb> extraColour;
    std::optional<QString> fontFamily;

    Argb nickColour() const { return colours[0]; }
    Argb labelColour() const { return colours[1]; }
    Argb timestampColour() const { return colours[2]; }
};

// The sixteen presets in the chooser's order.
const QList<ChatStylePreset> &chatStylePresets();
// The preset with that id; none for an unknown id.
std::optional<ChatStylePreset> findChatStylePreset(const QString &id);
// What a chosen preset changes in a message row; none for "default" or an
// unknown id.
struct ChatStyleOverride {
    Argb nickColour;
    Argb timestampColour;
    std::optional<QString> fontFamily;
};
std::optional<ChatStyleOverride> chatStyleOverride(const QString &presetId);
