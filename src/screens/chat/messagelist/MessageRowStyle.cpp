/*
 * Turns the theme, a few settings and a message's role into the colours, text scale and background
 * address of the rows. The functions compute from their arguments, and the one piece of lasting
 * state is the process-wide set of failed image addresses, which the background lookup consults.
 * Light or dark is judged from the background's luminance, so the action line and the area shade
 * follow the actual palette.
 */
#include "screens/chat/messagelist/MessageRowStyle.h"

#include <algorithm>

namespace {

// Moves each channel from a toward b by the fraction t: 0 gives a, 1 gives b. The result is opaque
// whatever alpha the inputs carry.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

} // namespace

QColor nickPaletteColour(int index)
{
    return QColor::fromRgba(nickPalette().at(std::clamp(index, 0, kNickPaletteSize - 1)));
}

QColor standInNickColor(const QString &nick)
{
    if (nick.isEmpty())
        return nickPaletteColour(0);
    // The remainder keeps the index within 0..39, so a hash of 83 takes entry 3 and a nick keeps
    // its colour for as long as its hash is the same.
    return nickPaletteColour(int(nickHash(nick) % 40));
}

QColor bubbleGradientColours(const AppTheme &theme, std::optional<quint32> ownNickColourSetting)
{
    // A stored value such as 40 counts as no setting; it is not clamped to the last entry.
    if (ownNickColourSetting && *ownNickColourSetting <= 39)
        return nickPaletteColour(int(*ownNickColourSetting));
    return toQColor(theme.primary);
}

QColor nickRoleColour(bool own, bool robot, const std::optional<QString> &prefix, const QColor &ownColour,
                      const QColor &fallback)
{
    // The order decides: an own message keeps the own colour even with an operator prefix, and a
    // robot's colour also wins over its prefix.
    if (own)
        return ownColour;
    if (robot)
        return QColor::fromRgba(0xFFB8860B);
    if (prefix) {
        if (*prefix == u"@" || *prefix == u"&")
            return QColor::fromRgba(0xFFFFD700);
        if (*prefix == u"%")
            return QColor::fromRgba(0xFFFFA500);
        if (*prefix == u"+")
            return QColor::fromRgba(0xFF87CEEB);
    }
    return fallback;
}

bool isLightTheme(const AppTheme &theme)
{
    return relativeLuminance(theme.background) >= 0.5;
}

QColor actionLineColour(const AppTheme &theme, bool own)
{
    if (isLightTheme(theme))
        return QColor::fromRgba(own ? 0xFFB26A00 : 0xFF8A5300);
    return QColor::fromRgba(own ? 0xFFFFB300 : 0xFFFF8F00);
}

QColor messageAreaShade(const AppTheme &theme)
{
    const QColor bg = toQColor(theme.background);
    // On a pure black background each channel goes from 0 to 0.08, about 20 of 255.
    return mix(bg, isLightTheme(theme) ? QColor(Qt::black) : QColor(Qt::white), 0.08);
}

QColor chatBackgroundColour(const AppTheme &theme, bool underImage)
{
    if (underImage && relativeLuminance(theme.background) > 0.5)
        return QColor::fromRgba(0xFFDDDDDD);
    return toQColor(theme.background);
}

double effectiveTextScale(double levelFactor, double platformScale)
{
    // The clamp applies to the product, so a platform scale of 2.0 at factor 1.3 gives 2.4, not
    // 2.6.
    return std::clamp(platformScale * levelFactor, 0.8, 2.4);
}

double textScaleFactorForLevel(int level)
{
    static constexpr double kFactors[4] = {0.85, 1.0, 1.15, 1.3};
    return kFactors[std::clamp(level, 0, 3)];
}

QSet<QString> &failedBackgroundImages()
{
    static QSet<QString> failed; // process-wide by definition
    return failed;
}

std::optional<QString> channelBackgroundImageFor(const QString &conversation, const QHash<QString, QString> &stored,
                                                 bool lightTheme, const BackgroundImageAddresses &addresses)
{
    // The lookup is in lower case, so the keys of the stored map must be lower case too.
    const QString key = conversation.toLower();
    auto it = stored.constFind(key);
    if (it == stored.constEnd() || it->isEmpty())
        return std::nullopt;
    QString url = *it;
    // The swap comes before the failure check, so that check sees the address that will really be
    // loaded. An empty light variant then means no image.
    if (lightTheme && key == addresses.homeChannel && !addresses.mascot.isEmpty() && url == addresses.mascot)
        url = addresses.mascotLight;
    if (url.isEmpty() || failedBackgroundImages().contains(url))
        return std::nullopt;
    return url;
}

SystemCardColours systemCardColours(SystemCardKind kind)
{
    switch (kind) {
    case SystemCardKind::joined:
        return {QColor::fromRgba(0xFF4CAF50), QColor::fromRgba(0xFF69F0AE), QColor::fromRgba(0xFF388E3C),
                QColor::fromRgba(0xFF43A047)};
    case SystemCardKind::offline:
        return {QColor::fromRgba(0xFFE91E63), QColor::fromRgba(0xFF9C27B0), QColor::fromRgba(0xFFC2185B),
                QColor::fromRgba(0xFFD81B60)};
    case SystemCardKind::other:
        break;
    }
    // Reached by the kind that breaks out of the switch, and by a value outside the enum.
    return {QColor::fromRgba(0xFFFF9800), QColor::fromRgba(0xFFFF5252), QColor::fromRgba(0xFFF57C00),
            QColor::fromRgba(0xFFFB8C00)};
}
