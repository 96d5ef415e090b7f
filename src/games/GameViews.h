#pragma once

// The active game panel over a channel's messages, with the trivia, hangman
// and dice bodies it draws from the channel's record.

#include "games/GameSessionService.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

class QPalette;
class QVBoxLayout;

struct GameColours {
    QColor surface, primary, accent, textPrimary, textSecondary, error;
    QColor success = QColor(0x2E, 0x7D, 0x32);
    QColor gold = QColor(0xE0, 0xA8, 0x00);
};
GameColours gameColours(const QPalette &palette);
// A colour as a style sheet writes it, alpha included; and one with its opacity scaled.
QString gameCss(const QColor &colour);
QColor gameFaded(QColor colour, double opacity);

// The gallows with up to six strokes of the figure.
class HangmanPainter final : public QWidget
{
    Q_OBJECT
public:
    explicit HangmanPainter(QWidget *parent = nullptr);
    void setMisses(int misses);
    void setColour(const QColor &colour);
    int misses() const { return m_misses; }
    QSize sizeHint() const override { return {90, 110}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_misses = 0;
    QColor m_colour;
};

// Texts the views draw (the widgets set exactly these).
QString triviaScoresText(const QJsonObject &state);
QString triviaFinalText(const QJsonObject &state);
QString triviaStatusText(const QJsonObject &state, bool answered);
// Seconds left, 0..99, from the viewer's clock.
int triviaSecondsLeft(const QJsonObject &state, qint64 nowMs);
QString hangmanInfoText(const QJsonObject &state);
QString diceFaces(const QJsonObject &state);
QString diceSumText(const QJsonObject &state);

QWidget *createTriviaView(GameSessionService &service, const QString &channel, const GameRecord &record,
                          const GameColours &colours, QWidget *parent);
QWidget *createHangmanView(GameSessionService &service, const QString &channel, const GameRecord &record,
                           const GameColours &colours, QWidget *parent);
QWidget *createDiceView(const GameRecord &record, const GameColours &colours, Clock &clock, QWidget *parent);

class ActiveGamePanel final : public QWidget
{
    Q_OBJECT
public:
    ActiveGamePanel(GameSessionService &service, QString channel, GameColours colours, QWidget *parent = nullptr);
    ~ActiveGamePanel() override;

    bool isMinimised() const { return m_minimised; }
    // A panel made again for the same channel starts as the last one was left.
    void setMinimised(bool minimised);
    std::function<void(bool minimised)> minimisedChanged;
    // Rebuilds from the channel's visible record (each notification and tick).
    void rebuild();

    static constexpr qint64 tickMs = 1'000;
    static constexpr qint64 diceVisibleMs = 10'000;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    GameSessionService &m_service;
    QString m_channel;
    GameColours m_colours;
    bool m_minimised = false;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    std::unique_ptr<ClockTimer> m_tick;
    QString m_shownKey; // the record the content was built from

    // The channel's record as the panel shows it (dice gone after 10 s).
    std::optional<GameRecord> shownRecord() const;
    // The 1 s tick: a new or vanished record rebuilds, else only the countdown moves.
    void tick();
};
