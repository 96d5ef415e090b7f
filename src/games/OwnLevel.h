#pragma once

// The own season level the chat screen shows beside the own nick: read when
// a screen starts, again after every booked gift, and when the month turns
// (a new season starts everyone at level 1).

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class SeasonEconomy;

class OwnSeasonLevel : public QObject
{
    Q_OBJECT
public:
    OwnSeasonLevel(SeasonEconomy &economy, Clock &clock, QObject *parent = nullptr);
    ~OwnSeasonLevel() override;

    // None until the season points were read once.
    std::optional<int> level() const { return m_level; }
    // Reads the season points again; `changed` follows when the level moved.
    void refresh();

    // How often the season key is compared for the month's turn.
    static constexpr qint64 rolloverCheckMs = 60'000;

Q_SIGNALS:
    void changed(int level);

private:
    void checkSeason();

    SeasonEconomy &m_economy;
    std::unique_ptr<ClockTimer> m_timer;
    QString m_season;
    std::optional<int> m_level;
    quint64 m_reads = 0;
};
