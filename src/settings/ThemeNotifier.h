#pragma once

#include "core/StateNotifier.h"
#include "settings/ThemePalette.h"

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;
class ActiveSeasonalThemeNotifier;
class Preferences;

// The current palette of the whole application. It keeps the user's choice in
// the preferences ("appTheme", and "customTheme" for a custom palette) and lets
// an active seasonal theme take over without losing that choice.
class ThemeNotifier : public StateNotifier<AppTheme>
{
    Q_OBJECT
public:
    ThemeNotifier(Preferences &prefs, ActiveSeasonalThemeNotifier &seasonal, QObject *parent = nullptr);

    static const QString kThemeKey;
    static const QString kCustomThemeKey;

    // The user picks a built-in palette: it shows at once, even over a
    // festive palette, and is then stored. Callers need not wait.
    QCoro::Task<> setTheme(AppTheme theme);
    // The user saves a custom palette; an active festive palette stays on
    // screen until its season ends.
    QCoro::Task<> setCustomTheme(AppTheme theme);
    // Reads the stored choice once; started by the constructor.
    QCoro::Task<> load();

    bool isLoaded() const { return m_loaded; }
    const std::optional<AppTheme> &festiveOverride() const { return m_festiveOverride; }
    const std::optional<AppTheme> &userTheme() const { return m_userTheme; }

private:
    void applyFestiveOverride(std::optional<AppTheme> palette);
    void setUserTheme(AppTheme palette);
    void scheduleFestiveOverride(std::optional<AppTheme> palette);
    std::optional<AppTheme> storedCustomTheme() const;

    Preferences &m_prefs;
    ActiveSeasonalThemeNotifier &m_seasonal;
    bool m_loaded = false;
    std::optional<AppTheme> m_festiveOverride;
    std::optional<AppTheme> m_userTheme;
    std::optional<QString> m_seasonalId;
};

ThemeNotifier &themeProvider(AppContainer &container);
