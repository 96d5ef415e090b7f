#pragma once

// What the composer keeps between keystrokes: the sent lines of each
// conversation and the walk through them, the drafts left behind on a
// switch, the open suggestion lists and the sticky formats. The composer
// alone changes it; everyone else reads it through Composer::composerState().

#include "composer/ComposerLogic.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

// The sent lines by conversation (keys without case) and one walk through
// the lines of one conversation at a time.
class ComposerHistory
{
public:
    // Keeps a sent line (not a repeat of the last; the newest 24) and ends the walk.
    void record(const QString &conversation, const QString &line);
    QStringList linesOf(const QString &conversation) const { return m_lines.value(conversation.toLower()); }

    // One step up (step < 0) or down: up from the text being written goes to
    // the newest line and on to the oldest, where it stays; down goes to newer
    // lines and past the newest back to the text that was being written. A
    // walk begun in another conversation starts afresh. The text to show, or
    // nothing when there is nowhere to go.
    std::optional<QString> browse(const QString &conversation, int step, const QString &liveText);
    void stopBrowsing();
    bool isBrowsing() const { return m_index >= 0; }
    // The walk's line, -1 while not walking; and the text it will return to.
    int index() const { return m_index; }
    QString draft() const { return m_draft; }

private:
    QHash<QString, QStringList> m_lines;
    QString m_walked;
    int m_index = -1;
    QString m_draft;
};

// The unsent text of each conversation left on a switch (keys without case).
class ComposerDrafts
{
public:
    // Keeps `text` for `from` and hands back what `to` had.
    QString swap(const QString &from, const QString &text, const QString &to);
    void forget(const QString &conversation) { m_drafts.remove(conversation.toLower()); }
    QString draftOf(const QString &conversation) const { return m_drafts.value(conversation.toLower()); }
    bool has(const QString &conversation) const { return m_drafts.contains(conversation.toLower()); }

private:
    QHash<QString, QString> m_drafts;
};

// A suggestion list under the input: shown while it has rows; the selected
// row is -1 (none) or one of them, and moves wrap at both ends.
template <typename Row>
class SuggestionList
{
public:
    void show(QList<Row> rows)
    {
        m_rows = std::move(rows);
        m_index = -1;
    }
    void hide()
    {
        m_rows.clear();
        m_index = -1;
    }
    void step(bool forward)
    {
        const int n = int(m_rows.size());
        m_index = forward ? nextSuggestionIndex(m_index, n) : previousSuggestionIndex(m_index, n);
    }
    bool isShown() const { return !m_rows.isEmpty(); }
    const QList<Row> &rows() const { return m_rows; }
    int index() const { return m_index; }
    // The row Enter takes: the selected one, else the first.
    int chosen() const { return std::max(0, m_index); }

private:
    QList<Row> m_rows;
    int m_index = -1;
};

// The nick list, with where the word it completes starts (-1: no word).
class NickSuggestions : public SuggestionList<QString>
{
public:
    void showFor(const QStringList &nicks, int wordStart)
    {
        show(nicks);
        m_wordStart = wordStart;
    }
    void hide(bool forgetWord)
    {
        SuggestionList<QString>::hide();
        if (forgetWord)
            m_wordStart = -1;
    }
    int wordStart() const { return m_wordStart; }

private:
    int m_wordStart = -1;
};

// The formats every sent line gets until switched off: codes and one colour.
class StickyFormats
{
public:
    void toggle(QChar code);
    bool has(QChar code) const { return m_codes.contains(code); }
    bool hasAnyCode() const { return !m_codes.isEmpty(); }
    void setColour(const std::optional<QString> &colour) { m_colour = colour; }
    std::optional<QString> colour() const { return m_colour; }
    void clear();
    QString applyTo(const QString &line) const;

private:
    QSet<QChar> m_codes;
    std::optional<QString> m_colour;
};

struct ComposerState {
    ComposerHistory history;
    ComposerDrafts drafts;
    SuggestionList<CommandSuggestion> commands;
    NickSuggestions nicks;
    StickyFormats formats;
};
