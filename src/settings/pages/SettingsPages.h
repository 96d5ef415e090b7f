#pragma once

class AppContainer;
class QWidget;

// The bodies of the hub's section pages, each built for one page.
QWidget *messageFormatPage(AppContainer &container, QWidget *page);
QWidget *appearancePage(AppContainer &container, QWidget *page);
QWidget *accessibilityPage(AppContainer &container, QWidget *page);
QWidget *quickRepliesPage(AppContainer &container, QWidget *page);
QWidget *historyPage(AppContainer &container, QWidget *page);
QWidget *backupPage(AppContainer &container, QWidget *page);
QWidget *cacheView(AppContainer &container, QWidget *page);
QWidget *channelBackgroundsPage(AppContainer &container, QWidget *page);

// The privacy screen; under the hub's page its own bar gives way to the page's.
QWidget *privacyScreen(AppContainer &container);

// A scrolling column for a page body; returns the column's layout host.
class QScrollArea;
class QVBoxLayout;
QScrollArea *settingsScrollBody(QWidget *body, QVBoxLayout **column);
