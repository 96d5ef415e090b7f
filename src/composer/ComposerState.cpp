/*
 * Keeps sent lines and drafts per conversation, under lower-case names, along with the sticky
 * formats. A history walk belongs to one conversation and ends on a new line, a switch or a step
 * past the newest.
 */
#include "composer/ComposerState.h"

#include "rendering/IrcFormatting.h"

void ComposerHistory::record(const QString &conversation, const QString &line)
{
    appendHistoryLine(m_lines[conversation.toLower()], line);
    stopBrowsing();
}

std::optional<QString> ComposerHistory::browse(const QString &conversation, int step, const QString &liveText)
{
    const QString key = conversation.toLower();
    if (m_index >= 0 && key != m_walked)
        stopBrowsing();
    const QStringList lines = m_lines.value(key);
    if (step < 0) {
        if (lines.isEmpty())
            return std::nullopt;
        if (m_index < 0) {
            m_walked = key;
            m_draft = liveText;
            m_index = int(lines.size());
        }
        // With three lines the first step up goes from 3 to 2, the newest; further steps stop at
        // 0.
        m_index = std::clamp(m_index - 1, 0, int(lines.size()) - 1);
        return lines.at(m_index);
    }
    if (m_index < 0)
        return std::nullopt;
    if (m_index + 1 < lines.size())
        return lines.at(++m_index);
    // Copied first, because stopBrowsing clears it.
    const QString draft = m_draft;
    stopBrowsing();
    return draft;
}

void ComposerHistory::stopBrowsing()
{
    m_index = -1;
    m_draft.clear();
    m_walked.clear();
}

QString ComposerDrafts::swap(const QString &from, const QString &text, const QString &to)
{
    // Stored before the lookup, so swapping a conversation with itself returns the same text.
    m_drafts.insert(from.toLower(), text);
    return m_drafts.value(to.toLower());
}

void StickyFormats::toggle(QChar code)
{
    if (!m_codes.remove(code))
        m_codes.insert(code);
}

void StickyFormats::clear()
{
    m_codes.clear();
    m_colour.reset();
}

QString StickyFormats::applyTo(const QString &line) const { return applyStickyFormatting(line, m_codes, m_colour); }
