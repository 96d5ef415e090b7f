#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

// A peer's text as the session holds it once its own rules have run (ignore
// lists, whispers, CTCP, reactions, the nick service's status), just before
// it becomes a conversation line.
struct PeerText {
    QString sender;         // the line's IRC source
    QString conversation;   // the conversation key it belongs to
    QString text;
    bool isAction = false;
};

// What a feature above the session changes in the chat text it carries: a
// peer's text, the echo of our own, the text going out. Every call leaves the
// line alone unless the feature knows it.
class IrcTextFilter
{
public:
    virtual ~IrcTextFilter() = default;
    // A text to show in place of the peer's line, as a line of the session's
    // own making (credited to the line's source, dated now, a local id).
    virtual std::optional<QString> replacePeerText(const PeerText &line)
    {
        Q_UNUSED(line);
        return std::nullopt;
    }
    // True when the echo of our own `text` repeats a line shown when it was sent.
    virtual bool echoShownAtSend(const QString &text)
    {
        Q_UNUSED(text);
        return false;
    }
    // What goes on the wire for `text` said in a conversation.
    virtual QString wireText(const QString &text) { return text; }
};

// The filters of one session, run in the order they were added: the first
// that changes a line has it. A filter goes with the object that owns it, and
// one that throws changes nothing (the line goes on as if it had no say).
class IrcTextFilters
{
public:
    void add(QObject *owner, IrcTextFilter *filter);

    std::optional<QString> replacePeerText(const PeerText &line) const;
    bool echoShownAtSend(const QString &text) const;
    QString wireText(const QString &text) const;

private:
    struct Entry {
        QPointer<QObject> owner;
        IrcTextFilter *filter = nullptr;
    };
    template <typename Call>
    static void guarded(Call &&call);
    QList<Entry> m_filters;
};
