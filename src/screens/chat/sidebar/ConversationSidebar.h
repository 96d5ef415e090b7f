#pragma once

#include "core/SharedTicker.h"
#include "screens/chat/sidebar/SidebarList.h"
#include "screens/chat/sidebar/SidebarSections.h"

#include <QHash>
#include <QWidget>

class AppContainer;
class ScreenHost;
class OnScreenWatch;
class TurnPacer;

// The scrolling list of the chat screen's left panel: every open channel and
// private conversation in its section, rebuilt from the notifiers it watches
// once per turn of the event loop (while a burst of lines is worked through, at
// most once per `TurnPacer::kBurstGapMs`); a rebuild touches only the rows that changed.
class ConversationSidebar final : public QWidget
{
    Q_OBJECT
public:
    explicit ConversationSidebar(ScreenHost &screen, QWidget *parent = nullptr);
    ~ConversationSidebar() override;

    SidebarListView *list() const { return m_list; }
    SidebarModel &model() const { return *m_model; }
    const QList<SidebarItem> &items() const { return m_model->items(); }
    const SidebarPaintState &paintState() const { return m_paint; }
    const SidebarDelegate &delegate() const { return *m_delegate; }
    // Rebuilds now instead of at the end of the turn.
    void rebuildNow();
    int buildCount() const { return m_builds; }
    int activityScans() const { return m_activityScans; }
    bool isPulsing() const { return m_pulseToken != 0; }
    int pulsePhaseMs() const { return m_phaseMs; }
    // One step of the badge pulse (the shared ticker's callback).
    void pulseTick();
    // The pills a pulse step repaints: those of the rows on screen.
    QRegion pulseRegion();
    // Runs an action as its row or button would.
    void tapRow(const QString &name);
    QRect rowRectOf(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SidebarInputs gatherInputs();
    void pulseSpotsChanged();
    void scheduleRebuild();
    void placeIndexWidgets();
    void updatePulse();
    void restyle();
    void watchAvatar(const QString &nick);
    void onButton(const SidebarItem &item);

    ScreenHost &m_screen;
    AppContainer &m_container;
    SidebarModel *m_model;
    SidebarPaintState m_paint;
    SidebarDelegate *m_delegate;
    SidebarListView *m_list;
    LastActivityIndex m_activity;
    QHash<QString, QString> m_userSpelling;
    bool m_spellingDirty = true;
    bool m_conversationsDirty = true;
    QStringList m_conversations;
    bool m_scheduled = false;
    TurnPacer *m_pacer = nullptr;
    int m_builds = 0;
    int m_activityScans = 0;
    SharedTicker::Token m_pulseToken = 0;
    int m_phaseMs = 0;
    int m_shownLevel = -1;   // the pulse level on screen
    OnScreenWatch *m_onScreen = nullptr;
    bool m_spotsDirty = true;
    bool m_pulseCheckQueued = false;
    QRegion m_pulseRegion;
    QHash<QString, QMetaObject::Connection> m_avatarWatch;
    struct BadgeSpot {
        SidebarItem item;
        QSize row;
        QRect badge;   // inside the row
    };
    QHash<QString, BadgeSpot> m_badgeRects;
};

QWidget *buildConversationSidebar(ScreenHost &screen);
// Fills the chat screen's sidebar slot and the profile button's stand-in.
void installConversationSidebar(AppContainer &container);
