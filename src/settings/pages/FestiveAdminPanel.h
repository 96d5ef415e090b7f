#pragma once

class AppContainer;
class QWidget;

// Keeps festiveAdminAllowedProvider in step with the own nick.
void installFestiveAdminAllowed(AppContainer &container);
// The network festive theme panel, opened from the chat screen's menu.
void festiveAdminPanel(AppContainer &container, QWidget *chatScreen);
