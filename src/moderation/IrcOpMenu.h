#pragma once

#include "settings/ThemePalette.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class AppContainer;
class QLabel;

namespace moderation {

// Opens an address outside the application; false when the platform cannot.
struct UrlOpener {
    std::function<bool(const QUrl &url)> open;
};
// QDesktopServices::openUrl unless a test puts its own in.
UrlOpener &urlOpenerProvider(AppContainer &container);

struct IrcOpMenuItem {
    QString icon;
    Argb accent = 0;
    QString command;
    QString description;
    bool closesSheet = false;
    std::function<void()> action;
};

struct IrcOpMenuSection {
    QString title;
    QString icon;
    QList<IrcOpMenuItem> items;
};

// "Menú IRCop": a sheet of 90 % of the window's height over a dimmed window;
// a click on the dim layer, Escape or the close button closes it.
class IrcOpMenuSheet final : public QWidget
{
    Q_OBJECT
public:
    IrcOpMenuSheet(AppContainer &container, QWidget *screen);
    ~IrcOpMenuSheet() override;

    bool isIrcOperatorAtOpening() const { return m_isOperator; }
    QString subtitle() const;
    bool hasWarning() const { return m_warning != nullptr; }
    const QList<IrcOpMenuSection> &sections() const { return m_sections; }
    QWidget *panel() const { return m_panel; }
    // Runs the entry's action as a tap does; false for an unknown command.
    bool trigger(const QString &command);
    void closeSheet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    QWidget *buildHeader(const AppTheme &theme);

    AppContainer &m_container;
    QPointer<QWidget> m_screen;
    bool m_isOperator = false;
    QList<IrcOpMenuSection> m_sections;
    QWidget *m_panel = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_warning = nullptr;
};

// The sections and entries of the sheet; `closeSheet` runs before an entry that closes it.
QList<IrcOpMenuSection> ircOpMenuSections(AppContainer &container, QWidget *screen, std::function<void()> closeSheet);
QWidget *buildIrcOpMenuSection(const AppTheme &theme, const IrcOpMenuSection &section, QWidget *parent);
QWidget *buildIrcOpMenuTile(const AppTheme &theme, const IrcOpMenuItem &item, QWidget *parent);

// The staff gate and opener; null (with the denial snack bar) when not staff.
IrcOpMenuSheet *openIrcOpMenu(AppContainer &container, QWidget *screen);
// "https://<host>/unrealircd-webpanel/login/?timeout=1&redirect=..."
QUrl ircOpWebPanelUrl(const QString &host);
void openIrcOpWebPanel(AppContainer &container);

} // namespace moderation
