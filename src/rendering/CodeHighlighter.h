#pragma once

// Syntax highlighting of code blocks: highlight.js running in one JavaScript
// engine for the process, its HTML read back into a tree of classed nodes.
// The engine (up to 15 MB with its heap) starts with the first block.

#include <QCache>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class QJSEngine;

struct HighlightNode {
    QString text;                  // a leaf when children is empty
    QString className;             // without the "hljs-" prefix; empty: none
    QList<HighlightNode> children;

    bool operator==(const HighlightNode &) const = default;
};

class CodeHighlighter
{
public:
    // The library the engine loads; TERTULIA_HIGHLIGHT_JS overrides it.
    static QString libraryPath();
    // The 34 languages offered, by their main name.
    static const QStringList &languages();

    CodeHighlighter();
    ~CodeHighlighter();

    // Loads the library now (the first parse would otherwise do it).
    bool warm();
    // Idle warm-up, one step per call: the load, each offered language's
    // grammar once on a small sample, a collection. False after the last.
    bool warmNextLanguage();
    void warmAllLanguages();
    bool isLoaded() const { return m_loaded; }
    // The main name a language or alias resolves to; "plaintext" when unknown.
    QString resolve(const QString &language);
    // The node tree of the code; a failed load or parse gives one plain leaf.
    QList<HighlightNode> parse(const QString &code, const QString &language);
    // Tells highlighters apart for caches of what was built from their trees.
    quint64 serial() const { return m_serial; }

private:
    bool load();

    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_ballast;
    QJSValue m_resolve;
    QJSValue m_highlight;
    QHash<QString, QString> m_resolved;
    int m_warmed = 0;
    QTimer m_idleCollect;
    bool m_loaded = false;
    bool m_failed = false;
    QCache<QString, QList<HighlightNode>> m_cache;
    quint64 m_serial;
};

// The shared highlighter, created on first use.
CodeHighlighter &buildHighlighter();

// Reads highlight.js output: only <span class="…"> and </span> tags and
// escaped text are accepted. Null when anything else turns up.
std::optional<QList<HighlightNode>> readHighlightHtml(const QString &html);
