#pragma once

// Colours and sizes the message rows take from the theme and the settings.

#include "screens/chat/messagelist/MessageListLayout.h"
#include "settings/ThemePalette.h"
#include "users/NickColor.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

// The list's own nick colour when no seam gives one: nick identity's palette
// entry of the nick's hash (`nickHash`, `nickPalette`).
QColor nickPaletteColour(int index);
QColor standInNickColor(const QString &nick);

// The own-message colour: the palette entry when the own nick colour setting
// holds an index 0..39, else the theme's primary colour.
QColor bubbleGradientColours(const AppTheme &theme, std::optional<quint32> ownNickColourSetting);

// The nick colour by role; `fallback` is the row's default colour.
QColor nickRoleColour(bool own, bool robot, const std::optional<QString> &prefix, const QColor &ownColour,
                      const QColor &fallback);

// The /me line colour.
QColor actionLineColour(const AppTheme &theme, bool own);
bool isLightTheme(const AppTheme &theme);

// The theme background moved 8 % toward black (light) or white (dark).
QColor messageAreaShade(const AppTheme &theme);
QColor chatBackgroundColour(const AppTheme &theme, bool underImage);
// The platform text scale for the level factor, clamped to 0.8..2.4.
double effectiveTextScale(double levelFactor, double platformScale = 1.0);
double textScaleFactorForLevel(int level);

// Image addresses that failed to load; never tried again while the program runs.
QSet<QString> &failedBackgroundImages();
struct BackgroundImageAddresses {
    QString homeChannel = QStringLiteral("#parlavox");
    QString mascot;
    QString mascotLight;
};
std::optional<QString> channelBackgroundImageFor(const QString &conversation, const QHash<QString, QString> &stored,
                                                 bool lightTheme, const BackgroundImageAddresses &addresses = {});

struct SystemCardColours {
    QColor main;
    QColor second;
    QColor nick;
    QColor text;
};
SystemCardColours systemCardColours(SystemCardKind kind);
