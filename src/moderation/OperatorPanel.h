#pragma once

#include "irc/IrcRecords.h"
#include "settings/ThemePalette.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppContainer;
class ClockTimer;
class IRCService;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace moderation {

// One action taken from the panel, kept while it is open.
struct OperatorActionEntry {
    QString action;   // "GLINE", "KLINE", "ZLINE", "SHUN", "KILL"
    QString target;
    QString reason;
    QDateTime at;
};

QString formatIdleTime(int seconds);
// dd/MM/yyyy HH:mm in local time.
QString formatPanelDateTime(const QDateTime &when);
QString actionIconFor(const QString &action);
Argb actionColorFor(const QString &action);

// "Administración Staff": WHOIS lookup, user card, quick actions, direct bans
// and the history of this visit.
class OperatorPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 whoisWaitMs = 5000;
    static constexpr int snackMs = 4000;
    explicit OperatorPanel(AppContainer &container, QWidget *parent = nullptr);
    ~OperatorPanel() override;

    // The search: one WHOIS listener at a time, 5 s.
    void lookupUser();
    void recordAction(const QString &action, const QString &target, const QString &reason);
    // Quick actions: "REHASH", "LINKS", "MAP", "LUSERS".
    void runQuickAction(const QString &action);
    QDialog *showLineDialog(const QString &action);
    QDialog *showKillDialog();
    QDialog *showActionHistory();

    QLineEdit *searchField() const { return m_search; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }
    const std::optional<IrcUserInfo> &selectedUser() const { return m_selected; }
    const QList<OperatorActionEntry> &history() const { return m_history; }
    bool hasWhoisListener() const { return bool(m_whoisConnection); }
    bool isRestrictedView() const { return m_restricted; }
    QToolButton *historyButton() const { return m_historyButton; }
    // The user card's rows as label → value.
    QList<std::pair<QString, QString>> userCardRows() const;

Q_SIGNALS:
    void closeRequested();

private:
    void afterFirstFrame();
    void rebuild();
    void detachWhoisListener();
    void finishLookup(const QString &nick, bool timedOut);
    QWidget *buildSearchCard(const AppTheme &theme);
    QWidget *buildUserCard(const AppTheme &theme);
    QWidget *buildQuickActionsCard(const AppTheme &theme);
    QWidget *buildDirectBansCard(const AppTheme &theme);
    // Tinted buttons named prefix + action: requests, KILL or a direct ban.
    QHBoxLayout *actionButtons(const QString &prefix, const QStringList &actions);
    QWidget *buildRestricted(const AppTheme &theme);
    bool ready();
    void closePage();

    AppContainer &m_container;
    QPointer<IRCService> m_irc;
    QLineEdit *m_search = nullptr;
    QString m_searchText;
    std::optional<IrcUserInfo> m_selected;
    bool m_loading = false;
    std::optional<QString> m_error;
    QMetaObject::Connection m_whoisConnection;
    std::unique_ptr<ClockTimer> m_whoisTimer;
    quint64 m_lookup = 0;
    QList<OperatorActionEntry> m_history;
    bool m_restricted = false;
    QVBoxLayout *m_root = nullptr;
    QWidget *m_content = nullptr;
    QToolButton *m_historyButton = nullptr;
};

// Pushes the panel on the window's navigator (else shows it over the window).
OperatorPanel *openOperatorPanel(AppContainer &container, QWidget *screen);

} // namespace moderation
