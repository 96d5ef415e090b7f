// Pages not written yet.
#include "settings/pages/SettingsPages.h"

#include <QWidget>

QWidget *appearancePage(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *accessibilityPage(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *quickRepliesPage(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *historyPage(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *backupPage(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *cacheView(AppContainer &, QWidget *page) { return new QWidget(page); }
QWidget *channelBackgroundsPage(AppContainer &, QWidget *page) { return new QWidget(page); }
