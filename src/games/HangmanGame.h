#pragma once

#include "games/GameSessionService.h"

#include <QStringList>

// The word list: lower case, accents only on "ñ".
const QStringList &hangmanWords();
// Lower-cased, trimmed, with the vowels' accents and diaereses removed.
QString foldSpanishAccents(const QString &text);

class HangmanGame final : public HostedGame
{
    Q_OBJECT
public:
    // An empty `word` draws one from the list.
    HangmanGame(QString channel, QString id, GameSessionService &service, QString word = QString());
    ~HangmanGame() override;

    QString kind() const override { return QStringLiteral("hang"); }
    QJsonObject toState() const override;
    void handleAction(const QString &nick, const QJsonObject &action) override;
    void stop(const QString &stopper) override;
    void begin() override;

    static constexpr int maxLives = 6;
    static constexpr qint64 inactivityMs = 300'000;

private:
    void armInactivity();
    void cancelTimers() override;

    QString m_word;
    QString m_hits;
    QString m_misses;
    int m_lives = maxLives;
    QString m_last;
    QString m_result;
    QString m_winner;
    std::unique_ptr<ClockTimer> m_inactivity;
};
