// Pages not written yet.
#include "settings/pages/SettingsPages.h"

#include <QWidget>

// Each of these three returns an empty widget owned by `page` and leaves the container unused.
QWidget *backupPage(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *cacheView(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *channelBackgroundsPage(AppContainer &, QWidget *page) { return new QWidget(page); }
