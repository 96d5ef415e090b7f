#pragma once

#include "settings/SmallPreferences.h"

class AppContainer;

// The settings the IRC session takes, bound to the session: kept apart from
// the values so reading a setting never links the session.
SessionSettingsSink &sessionSettingsSinkProvider(AppContainer &container);
DefaultAwayMessageNotifier &defaultAwayMessageProvider(AppContainer &container);
IgnoreAllPrivatesNotifier &ignoreAllPrivatesProvider(AppContainer &container);
