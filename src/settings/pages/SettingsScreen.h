#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "settings/pages/SettingsRows.h"

#include <functional>

class AppContainer;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
class SettingsSectionRow;

// The bar at the top of the hub and its pages: a back arrow and the title
// on the theme's primary colour.
class SettingsAppBar : public QFrame
{
    Q_OBJECT
public:
    SettingsAppBar(const QString &title, QWidget *parent = nullptr);
    QToolButton *backButton() const { return m_back; }
    QString title() const;
    // Buttons at the end of the bar, after the title, in the bar's colours.
    void addAction(QAbstractButton *action);
    const QList<QAbstractButton *> &actions() const { return m_actions; }

Q_SIGNALS:
    void back();

protected:
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QToolButton *m_back;
    QLabel *m_title;
    QList<QAbstractButton *> m_actions;
};

// A pushed settings page: the bar with its title over a body, either fixed
// or built on the page's first show from the container. A body widget with
// the property "pageTitle" is the screen's own title or title bar: the page
// hides it and carries its buttons over into its own bar, so one bar shows.
class SettingsSectionPage : public PageBackground
{
    Q_OBJECT
public:
    using BodyBuilder = std::function<QWidget *(AppContainer &container, QWidget *page)>;

    SettingsSectionPage(AppContainer &container, const QString &title, const QString &icon, BodyBuilder builder,
                        QWidget *fixedBody = nullptr, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString icon() const { return m_icon; }
    QWidget *body() const { return m_body; }
    SettingsAppBar *appBar() const { return m_bar; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QString m_title;
    QString m_icon;
    SettingsAppBar *m_bar;
    QWidget *m_body;
};

// "Estadísticas de sesión": the own lines sent under the login nick.
class SessionStatisticsCard : public QFrame
{
    Q_OBJECT
public:
    explicit SessionStatisticsCard(AppContainer &container, QWidget *parent = nullptr);
    int count() const { return m_count; }
    QString countLine() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void restyle();
    AppContainer &m_container;
    int m_count = 0;
    QLabel *m_icon;
    QLabel *m_heading;
    QLabel *m_line;
};

// The lines of the app-wide list sent under exactly `loginNick`, system
// lines aside; 0 without a login nick.
int countSessionMessages(AppContainer &container);

// "Ajustes Globales".
class SettingsScreen : public PageBackground
{
    Q_OBJECT
public:
    static constexpr int kRowCount = 16;

    explicit SettingsScreen(AppContainer &container, QWidget *parent = nullptr);

    const QList<SettingsSectionRow *> &rows() const { return m_rows; }
    SettingsSectionRow *row(const QString &title) const;
    // The rows and the dividers from top to bottom: a divider is null.
    QList<SettingsSectionRow *> rowsAndDividers() const;
    QCheckBox *simpleModeSwitch() const { return m_simpleMode; }
    SessionStatisticsCard *statisticsCard() const { return m_stats; }
    SettingsAppBar *appBar() const { return m_bar; }

    // Pushes a section page over the hub.
    SettingsSectionPage *openSection(const QString &title, const QString &icon, SettingsSectionPage::BodyBuilder builder);
    // Pushes another part's screen under a bar of the hub's look.
    SettingsSectionPage *pushScreen(const QString &title, const QString &icon, QWidget *screen);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void addRows(QVBoxLayout *list);
    void restyle();

    AppContainer &m_container;
    SettingsAppBar *m_bar;
    SessionStatisticsCard *m_stats;
    QCheckBox *m_simpleMode = nullptr;
    QList<SettingsSectionRow *> m_rows;
    QList<QWidget *> m_order;   // rows and divider frames, top to bottom
};

// Pops the page that holds `widget` (the hub or a section page).
void leaveSettingsPage(QWidget *widget);

// Registers the main menu's "settings", "advanced" and "festive_admin" keys
// and the "preferences" shortcut with the chat screen.
void installSettingsPages(AppContainer &container);
// Pushes the hub over the window of `from`; `closed` runs when it goes.
SettingsScreen *openSettingsScreen(AppContainer &container, QWidget *from, std::function<void()> closed = {});
