#pragma once

class AppContainer;
class QWidget;

namespace moderation {
class MissedSummary;
class StaffStatusRefresh;

StaffStatusRefresh &staffStatusRefreshProvider(AppContainer &container);
// "No tienes permiso para usar herramientas de IRCop" for 3 s.
void showIrcOpDeniedSnack(QWidget *screen);
} // namespace moderation

// Puts the moderation tools into the container: the staff check behind the
// chat screen's and composer's staff answers, the re-check at each connection,
// and the templates of the conversation options sheet.
void installModeration(AppContainer &container);
