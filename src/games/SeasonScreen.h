#pragma once

// "Temporada y logros": level, season points, gifts, the month's online
// ranking and the achievements, read from the season record.

#include "games/GameViews.h"
#include "games/OnlinePoints.h"

#include <QWidget>

class QVBoxLayout;

struct SeasonCardState {
    int seasonPoints = 0;
    int giftsSent = 0;
    int giftsReceived = 0;
    QSet<QString> unlocked;
    QList<LeaderboardEntry> leaderboard;
    bool loading = true;
    bool leaderboardLoading = true;
};

// "Faltan <n> pts para el nivel <level + 1>" and the bar's value.
QString pointsToNextLevelText(int points);
double levelProgress(int points);

class SeasonScreen final : public QWidget
{
    Q_OBJECT
public:
    SeasonScreen(SeasonEconomy &economy, GameColours colours, QWidget *parent = nullptr);
    const SeasonCardState &state() const { return m_state; }
    // Started once by whoever opens the screen; resolves once the five values are in.
    QCoro::Task<> loadSeasonData();

private:
    void rebuild();
    SeasonEconomy &m_economy;
    GameColours m_colours;
    SeasonCardState m_state;
    QVBoxLayout *m_list;
    QWidget *m_content = nullptr;
};
