#pragma once

// The chat screen's settings key and the pickers' colour scheme.

#include "settings/ThemePalette.h"

#include <QPalette>

#include <functional>

class AppContainer;
class ScreenHost;
class QWidget;

inline constexpr int kAvatarRefreshAgainMs = 3000;

// Opens the settings over `screen`; `closed` runs once when they go.
using SettingsOpener = std::function<void(ScreenHost &screen, std::function<void()> closed)>;
SettingsOpener defaultSettingsOpener();

// ChatScreenState.openSettingsRefreshingAvatar: once the settings close,
// the own avatar is fetched again at once and 3 s later.
void openSettingsRefreshingAvatar(ScreenHost &screen, const SettingsOpener &opener);

// A light scheme whose primary colour is the theme's.
QPalette pickerColourScheme(const AppTheme &theme);
// Draws a built picker (its widgets made) in that scheme, over the app's style sheet.
void applyPickerColourScheme(QWidget *picker, const AppTheme &theme);
