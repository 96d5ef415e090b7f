#pragma once

// Web addresses inside message text: which matches of the link pattern count
// as links, and the address a tap on one opens.

#include <QList>
#include <QString>

struct TextLink {
    qsizetype start = 0; // UTF-16 offsets into the searched text
    qsizetype end = 0;
    QString text;
    bool operator==(const TextLink &) const = default;
};

// The matches of the link pattern that isLinkCandidate accepts, in order.
QList<TextLink> findLinks(const QString &text);

// Host checks on one match: a scheme allows any alphabetic top-level label
// of 2 to 24 letters; without one the label must be a known top-level label.
bool isLinkCandidate(const QString &match);

// The link text itself when it starts with "http://", "https://" or
// "ftp://", else "https://" in front of it.
QString linkAddressOf(const QString &linkText);
