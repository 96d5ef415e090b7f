#pragma once

// Whether a message concerns the user: the own nick as a whole word, or one
// of the user's highlight words ("/re/" and "/re/i" are regular expressions,
// anything else a literal whole word). Every test ignores case.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The highlight words compiled once; rebuild when the list changes. User
// expressions run with a match limit: one that is invalid or runs into its
// limit counts as no match and is logged once per run.
class HighlightWords
{
public:
    // Backtracking steps a user expression may take on one message.
    static constexpr int kMatchLimit = 100000;

    explicit HighlightWords(const QStringList &words = {});

    const QStringList &words() const { return m_words; }
    bool matches(const QString &text) const;

private:
    struct UserPattern {
        QString word;
        QRegularExpression regex;
    };

    QStringList m_words;
    QRegularExpression m_literals; // every literal word, as one alternation
    bool m_hasLiterals = false;
    std::vector<UserPattern> m_patterns;
};

// The whole-word pattern of a literal, case-insensitive.
QRegularExpression wholeWordPattern(const QString &literal);

bool mentionsNick(const QString &text, const QString &nick);
bool matchesHighlightWords(const QString &text, const QStringList &words);
bool isHighlighted(const QString &text, const QString &nick, const QStringList &words);
