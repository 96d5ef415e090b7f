#include "settings/pages/FestiveAdminPanel.h"

void installFestiveAdminAllowed(AppContainer &) {}
void festiveAdminPanel(AppContainer &, QWidget *) {}
