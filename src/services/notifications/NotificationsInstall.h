#pragma once

#include "services/IncomingMessageDecision.h"

#include <QLabel>
#include <QObject>
#include <QPointer>

#include <memory>

class AppContainer;
class ScreenHost;
class QWidget;

// Renames a hidden polite status label, which screen readers speak.
class LabelScreenReaderAnnouncer final : public ScreenReaderAnnouncer
{
public:
    explicit LabelScreenReaderAnnouncer(QWidget *view);
    bool screenReaderActive() const override;
    void announce(const QString &text) override;
    QLabel *label() const { return m_label; }

private:
    QPointer<QLabel> m_label;
};

// The chat screen's notification side: the incoming-message decision on the
// session's message list, the announcements, the invitation prompt and the
// badge. Lives as long as its chat screen.
class ChatScreenNotifications final : public QObject
{
    Q_OBJECT
public:
    ChatScreenNotifications(ScreenHost &screen, std::unique_ptr<ScreenReaderAnnouncer> announcer = {});
    ~ChatScreenNotifications() override;

    IncomingMessageDecision &decision() const { return *m_decision; }
    static ChatScreenNotifications *of(ScreenHost &screen);

private:
    class ScreenIdentifyHooks;
    void onMessagesChanged();

    QPointer<ScreenHost> m_screen;
    std::unique_ptr<ScreenIdentifyHooks> m_identify;
    std::unique_ptr<ScreenReaderAnnouncer> m_announcer;
    std::unique_ptr<IncomingMessageDecision> m_decision;
    std::optional<qsizetype> m_previousSize;
};

// Attaches the notification side to a chat screen (once).
ChatScreenNotifications &attachNotifications(ScreenHost &screen);

// Every chat screen shown in `window` gets its notification side.
void installNotifications(AppContainer &container, QWidget *window);
