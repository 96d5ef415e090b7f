#pragma once

#include "core/StateNotifier.h"

#include <QHash>
#include <QString>

#include <memory>

class AppContainer;
class Clock;
class ClockTimer;

// Who is typing where: conversation key (lower case) -> nick; an empty
// value is "nobody". An active entry expires after 3 s without a refresh.
class TypingIndicatorNotifier final : public StateNotifier<QHash<QString, QString>>
{
public:
    static constexpr qint64 expiryMs = 3000;
    explicit TypingIndicatorNotifier(Clock &clock, QObject *parent = nullptr);
    ~TypingIndicatorNotifier() override;

    // `nick` empty: nobody types there any more.
    void setTyping(const QString &conversation, const QString &nick);
    // An incoming notice: active shows the nick; any other state clears the
    // entry only when it is that nick's.
    void onTypingNotice(const QString &conversation, const QString &nick, bool active);

private:
    Clock &m_clock;
    QHash<QString, std::shared_ptr<ClockTimer>> m_expiry;
};

TypingIndicatorNotifier &typingUsersProvider(AppContainer &container);
