#pragma once

#include <QColor>

struct AppTheme;

// The flat colour of the chat screen's side panels (what the sidebar sits on).
QColor chatPanelBackground(const AppTheme &theme);
