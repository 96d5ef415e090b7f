#pragma once

// The welcome strip of a channel: the channel's "parlavox.welcome" metadata
// above the composer, until the user closes it for the run or for good.

#include <QCoro/QCoroTask>

#include <QFrame>
#include <QSet>
#include <QStringList>

#include <optional>

class AppContainer;
class Preferences;
class QLabel;

// The dismissals of this run: the stored ones (loaded once) and the ones
// closed for the run only.
class WelcomeDismissals final : public QObject
{
    Q_OBJECT
public:
    explicit WelcomeDismissals(Preferences &preferences, QObject *parent = nullptr);
    bool isLoaded() const { return m_dismissed.has_value(); }
    // Starts the load once; `loaded` follows.
    void ensureLoaded();
    bool isDismissed(const QString &key) const;
    bool isHidden(const QString &key) const { return m_hidden.contains(key); }
    void hide(const QString &key);
    QCoro::Task<> dismissForever(QString key);
    QStringList dismissedKeys() const { return m_dismissed.value_or(QStringList()); }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();
    Preferences &m_preferences;
    std::optional<QStringList> m_dismissed;   // insertion order
    QSet<QString> m_hidden;
    bool m_loading = false;
};
WelcomeDismissals &welcomeDismissalsProvider(AppContainer &container);

class ChannelWelcomeBanner final : public QFrame
{
    Q_OBJECT
public:
    ChannelWelcomeBanner(AppContainer &container, const QString &conversation, QWidget *parent = nullptr);
    // The text shown, or none while nothing is drawn.
    std::optional<QString> shownText() const;
    void hideForRun();
    void dismissForever();
    void rebuild();

private:
    QString welcomeText() const;
    AppContainer &m_container;
    QString m_name;
    QLabel *m_text;
    bool m_shown = false;
};

// The composer area's factory for its "welcome-<name>" place.
QWidget *makeChannelWelcomeBanner(AppContainer &container, const QString &conversation, QWidget *parent);
