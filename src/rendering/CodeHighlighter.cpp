#include "rendering/CodeHighlighter.h"

#include "core/Log.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace {

// highlight.js 9 aliases "c" and "h" to its C++ grammar; C is not offered.
const QStringList kNotOffered = {QStringLiteral("c"), QStringLiteral("h")};

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

bool decodeEntity(QStringView html, qsizetype &at, QString &out)
{
    static const std::pair<QStringView, QChar> named[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'},
        {u"&#x27;", u'\''}, {u"&#39;", u'\''}, {u"&#x2F;", u'/'},
    };
    for (const auto &[entity, c] : named) {
        if (html.mid(at).startsWith(entity)) {
            out += c;
            at += entity.size();
            return true;
        }
    }
    return false;
}

// Script given to QJSEngine::evaluate runs without the engine's property
// caches; the body of a Function gets them, so every property read of the
// library is not a full lookup. The result is what the body returns.
QJSValue runAsFunction(QJSEngine &engine, const QString &body)
{
    const QJSValue function =
        engine.globalObject().property(QStringLiteral("Function")).callAsConstructor({QJSValue(body)});
    if (function.isError() || !function.isCallable())
        return function;
    return function.call();
}

// The engine copies every substring, so two spots of the library that are
// cheap elsewhere cost a copy per token: the end-of-mode test takes the
// whole rest of the code, where only its start matters (end patterns are
// short delimiters; a miss on the short window retries on the whole rest),
// and escaping runs three replaces on text that rarely needs one.
const QString kFastPathHelpers = QStringLiteral(
    "var remainderWindow = 256;\n"
    "function endOfModeNear(top, code, at, endOfMode) {\n"
    "  if (code.length - at > remainderWindow) {\n"
    "    var found = endOfMode(top, code.substr(at, remainderWindow));\n"
    "    if (found) return found;\n"
    "  }\n"
    "  return endOfMode(top, code.substr(at));\n"
    "}\n"
    "function modeFrame(mode, parent) { var frame = Object.create(mode); frame.parent = parent; return frame; }\n"
    "var htmlSpecial = /[&<>]/;\n"
    "function escapeHtmlText(value) {\n"
    "  return htmlSpecial.test(value) ? value.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;') : value;\n"
    "}\n");

struct LibraryEdit {
    const char *what;
    QRegularExpression pattern;
    QString replacement;
};

QString withFastPaths(QString library)
{
    static const LibraryEdit edits[] = {
        {"fin de modo",
         QRegularExpression(QStringLiteral(
             R"RE(var matchPlusRemainder\s*=\s*codeToHighlight\.substr\(match\.index\);\s*var end_mode\s*=\s*endOfMode\(top,\s*matchPlusRemainder\);)RE")),
         QStringLiteral("var end_mode=endOfModeNear(top,codeToHighlight,match.index,endOfMode);")},
        {"escape",
         QRegularExpression(QStringLiteral(
             R"RE(function escape\(value\)\s*\{\s*return value\.replace\(/&/g,\s*(['"])&amp;\1\)\.replace\(/</g,\s*\1&lt;\1\)\.replace\(/>/g,\s*\1&gt;\1\);?\s*\})RE")),
         QStringLiteral("function escape(value){return escapeHtmlText(value)}")},
        // A rule is looked up by its group number: spelling the number as a
        // string first costs a conversion per token and names the same key.
        {"reglas", QRegularExpression(QStringLiteral(R"RE(matchIndexes\[""\s*\+\s*i\])RE")),
         QStringLiteral("matchIndexes[i]")},
        // A mode's frame only needs its parent; no one enumerates or writes
        // it, so a plain property spares a descriptor object per mode entered.
        {"marco de modo",
         QRegularExpression(QStringLiteral(R"RE(Object\.create\(mode,\s*\{parent:\s*\{value:\s*top\}\}\))RE")),
         QStringLiteral("modeFrame(mode, top)")},
        // Written on every end match for debugging and read nowhere.
        {"extra",
         QRegularExpression(
             QStringLiteral(R"RE(match\.extra\s*=\s*\[mode\.illegal,\s*mode\.terminator_end\];?)RE")),
         QString()},
    };
    QStringList missing;
    for (const LibraryEdit &edit : edits) {
        if (!library.contains(edit.pattern))
            missing << QLatin1String(edit.what);
        library.replace(edit.pattern, edit.replacement);
    }
    // Each edit stands alone: one that finds nothing leaves that spot slower.
    if (!missing.isEmpty())
        Log::info(u"Código", QStringLiteral("La biblioteca de resaltado no tiene la forma esperada (%1); esa parte va más lenta")
                                 .arg(missing.join(QStringLiteral(", "))));
    return kFastPathHelpers + library;
}

// The packaged file registers some 190 grammars. Only the offered ones and
// those they embed are kept: every other one would sit in the engine's heap,
// and every collection walks it all.
QString withOfferedGrammars(const QString &library, const QStringList &offered)
{
    static const QRegularExpression start(QStringLiteral(R"RE(hljs\.registerLanguage\((['"])([\w-]+)\1)RE"));
    static const QRegularExpression embeds(
        QStringLiteral(R"RE(subLanguage\s*:\s*(\[[^\]]*\]|(['"])[\w-]*\2))RE"));
    static const QRegularExpression quoted(QStringLiteral(R"RE(['"]([\w-]+)['"])RE"));
    QList<qsizetype> at;
    QStringList names;
    for (auto it = start.globalMatch(library); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        at.append(m.capturedStart());
        names.append(m.captured(2));
    }
    if (at.isEmpty())
        return library;
    at.append(library.size());
    QHash<QString, QStringView> blocks;
    for (int i = 0; i < names.size(); ++i)
        blocks.insert(names.at(i), QStringView(library).mid(at.at(i), at.at(i + 1) - at.at(i)));
    QSet<QString> kept;
    QStringList pending = offered;
    while (!pending.isEmpty()) {
        const QString name = pending.takeLast();
        const auto block = blocks.constFind(name);
        if (kept.contains(name) || block == blocks.constEnd())
            continue;
        kept.insert(name);
        for (auto it = embeds.globalMatch(*block); it.hasNext();) {
            for (auto q = quoted.globalMatch(it.next().capturedView(1)); q.hasNext();)
                pending.append(q.next().captured(1));
        }
    }
    QString out = library.left(at.first());
    for (int i = 0; i < names.size(); ++i) {
        if (kept.contains(names.at(i)))
            out += blocks.value(names.at(i));
    }
    return out;
}

} // namespace

std::optional<QList<HighlightNode>> readHighlightHtml(const QString &html)
{
    static const QString open = QStringLiteral("<span class=\"");
    static const QString close = QStringLiteral("</span>");
    QList<QList<HighlightNode>> stack{{}};
    QList<QString> classes;
    QString text;
    auto flush = [&] {
        if (!text.isEmpty()) {
            HighlightNode leaf;
            leaf.text = text;
            stack.last().append(leaf);
            text.clear();
        }
    };
    qsizetype at = 0;
    while (at < html.size()) {
        const QChar c = html.at(at);
        if (c == u'&') {
            if (!decodeEntity(html, at, text))
                return std::nullopt;
        } else if (c == u'<') {
            flush();
            if (QStringView(html).mid(at).startsWith(open)) {
                const qsizetype end = html.indexOf(QStringLiteral("\">"), at + open.size());
                if (end < 0)
                    return std::nullopt;
                QString name = html.mid(at + open.size(), end - at - open.size());
                for (const QChar n : name) {
                    if (!(n.isLetterOrNumber() || n == u'-' || n == u'_' || n == u' '))
                        return std::nullopt;
                }
                name.replace(QStringLiteral("hljs-"), QString());
                classes.append(name.section(u' ', 0, 0));
                stack.append(QList<HighlightNode>());
                at = end + 2;
            } else if (QStringView(html).mid(at).startsWith(close) && stack.size() > 1) {
                HighlightNode node;
                node.className = classes.takeLast();
                node.children = stack.takeLast();
                stack.last().append(node);
                at += close.size();
            } else {
                return std::nullopt;
            }
        } else {
            // A run of plain text goes in at once, not one character at a time.
            qsizetype end = at + 1;
            while (end < html.size() && html.at(end) != u'&' && html.at(end) != u'<')
                ++end;
            text += QStringView(html).mid(at, end - at);
            at = end;
        }
    }
    flush();
    if (stack.size() != 1)
        return std::nullopt;
    return stack.first();
}

QString CodeHighlighter::libraryPath()
{
    const QString env = qEnvironmentVariable("TERTULIA_HIGHLIGHT_JS");
    return env.isEmpty() ? QStringLiteral("/usr/share/javascript/highlight.js/highlight.min.js") : env;
}

const QStringList &CodeHighlighter::languages()
{
    static const QStringList names = {
        QStringLiteral("bash"),       QStringLiteral("cpp"),        QStringLiteral("css"),
        QStringLiteral("dart"),       QStringLiteral("diff"),       QStringLiteral("dockerfile"),
        QStringLiteral("go"),         QStringLiteral("graphql"),    QStringLiteral("http"),
        QStringLiteral("ini"),        QStringLiteral("java"),       QStringLiteral("javascript"),
        QStringLiteral("json"),       QStringLiteral("kotlin"),     QStringLiteral("lua"),
        QStringLiteral("makefile"),   QStringLiteral("markdown"),   QStringLiteral("nginx"),
        QStringLiteral("objectivec"), QStringLiteral("perl"),       QStringLiteral("php"),
        QStringLiteral("plaintext"),  QStringLiteral("properties"), QStringLiteral("powershell"),
        QStringLiteral("python"),     QStringLiteral("ruby"),       QStringLiteral("rust"),
        QStringLiteral("scss"),       QStringLiteral("shell"),      QStringLiteral("sql"),
        QStringLiteral("swift"),      QStringLiteral("typescript"), QStringLiteral("xml"),
        QStringLiteral("yaml"),
    };
    return names;
}

CodeHighlighter::CodeHighlighter() : m_cache(512), m_serial([] {
    static quint64 next = 0;
    return ++next;
}())
{
    // Grammars compiled for every language make a large live heap, so a
    // collection costs as much as half a block; it runs when idle after a
    // block instead of in the middle of the next one.
    m_idleCollect.setSingleShot(true);
    m_idleCollect.setInterval(0);
    QObject::connect(&m_idleCollect, &QTimer::timeout, [this] {
        if (m_engine)
            m_engine->collectGarbage();
    });
}
CodeHighlighter::~CodeHighlighter() = default;

bool CodeHighlighter::warm()
{
    return load();
}

bool CodeHighlighter::warmNextLanguage()
{
    if (!load())
        return false;
    if (m_warmed > languages().size())
        return false;
    if (m_warmed == languages().size()) {
        // The warm-up's garbage is swept now, in a step of its own, rather
        // than during the first block.
        ++m_warmed;
        m_engine->collectGarbage();
        return false;
    }
    // Running a grammar once compiles its modes and regexes and lets the
    // engine compile the hot functions, so the first real block is fast.
    // Repeated so the common patterns and functions run often enough for
    // the engine to compile them.
    static const QString sample = QStringLiteral(
        "# nota\n// nota\n/* nota */\n<a href=\"x\">y</a>\n"
        "def f(a, b): return \"texto\" + 'c' if a == 1 else 2.5e3\n"
        "int main() { var x = [1, 2]; let y = {\"k\": true, n: null}; }\n"
        "SELECT a FROM t WHERE b = 'c'; $x = @y; key = value\n").repeated(4);
    const QString language = languages().at(m_warmed++);
    const QJSValue value = m_highlight.call({sample, language});
    if (value.isError())
        Log::warn(u"Código", QStringLiteral("Fallo al preparar %1: %2").arg(language, value.toString()));
    return true;
}

void CodeHighlighter::warmAllLanguages()
{
    while (warmNextLanguage()) {
    }
}

bool CodeHighlighter::load()
{
    if (m_loaded || m_failed)
        return m_loaded;
    m_engine = std::make_unique<QJSEngine>();
    QJSValue global = m_engine->globalObject();
    global.setProperty(QStringLiteral("self"), global);
    // The library writes a notice on its first call; without a console
    // object that call throws.
    m_engine->evaluate(QStringLiteral("var console = { log: function () {}, warn: function () {}, "
                                      "error: function () {}, info: function () {} };"));
    const QString library = readFile(libraryPath());
    const QString graphql = readFile(QStringLiteral(":/rendering/assets/graphql.js"));
    QJSValue result;
    if (!library.isEmpty())
        result = runAsFunction(*m_engine, withFastPaths(withOfferedGrammars(library, languages())));
    if (library.isEmpty() || result.isError() || !global.property(QStringLiteral("hljs")).isObject()) {
        Log::warn(u"Código", QStringLiteral("No se pudo cargar el resaltado de código (%1): %2")
                         .arg(libraryPath(), result.toString()));
        m_failed = true;
        return false;
    }
    result = runAsFunction(*m_engine, graphql);
    if (result.isError())
        Log::warn(u"Código", QStringLiteral("No se pudo cargar la gramática de GraphQL: %1").arg(result.toString()));
    QJSValue names = m_engine->newArray(languages().size());
    for (int i = 0; i < languages().size(); ++i)
        names.setProperty(i, languages().at(i));
    QJSValue excluded = m_engine->newArray(kNotOffered.size());
    for (int i = 0; i < kNotOffered.size(); ++i)
        excluded.setProperty(i, kNotOffered.at(i));
    global.setProperty(QStringLiteral("offeredNames"), names);
    global.setProperty(QStringLiteral("notOffered"), excluded);
    const QJSValue api = runAsFunction(*m_engine, QStringLiteral(R"JS(
        var offered = offeredNames.map(function (n) { return hljs.getLanguage(n); });
        function resolveLanguage(name) {
            name = String(name || '').toLowerCase();
            if (notOffered.indexOf(name) >= 0) return 'plaintext';
            var language = hljs.getLanguage(name);
            var at = language ? offered.indexOf(language) : -1;
            return at >= 0 ? offeredNames[at] : 'plaintext';
        }
        // The name is already resolved: no detection, no second lookup.
        function highlightCode(code, name) {
            return hljs.highlight(name, code, true).value;
        }
        // The engine collects whenever its string memory has grown by a
        // share of what is still alive after the last collection, and one
        // block makes a few MB of short-lived strings; a long-lived 4 MB
        // string keeps that to about one collection per block.
        return { resolve: resolveLanguage, highlight: highlightCode,
                 ballast: ' '.repeat(2 * 1024 * 1024) };
    )JS"));
    m_ballast = api.property(QStringLiteral("ballast"));
    m_resolve = api.property(QStringLiteral("resolve"));
    m_highlight = api.property(QStringLiteral("highlight"));
    if (api.isError() || !m_resolve.isCallable() || !m_highlight.isCallable()) {
        Log::warn(u"Código", QStringLiteral("No se pudo preparar el resaltado de código: %1").arg(api.toString()));
        m_failed = true;
        return false;
    }
    m_loaded = true;
    return true;
}

QString CodeHighlighter::resolve(const QString &language)
{
    if (!load())
        return QStringLiteral("plaintext");
    auto hit = m_resolved.constFind(language);
    if (hit == m_resolved.constEnd())
        hit = m_resolved.insert(language, m_resolve.call({language}).toString());
    return *hit;
}

QList<HighlightNode> CodeHighlighter::parse(const QString &code, const QString &language)
{
    const QString key = language + u'\x1f' + code;
    if (const QList<HighlightNode> *hit = m_cache.object(key))
        return *hit;
    QList<HighlightNode> nodes;
    if (load()) {
        const QJSValue value = m_highlight.call({code, resolve(language)});
        if (value.isError())
            Log::warn(u"Código", QStringLiteral("Fallo al resaltar %1: %2").arg(language, value.toString()));
        if (!value.isError()) {
            if (auto read = readHighlightHtml(value.toString()))
                nodes = *read;
            else
                Log::warn(u"Código", QStringLiteral("Resaltado de código con etiquetas inesperadas; se muestra sin color"));
        }
    }
    if (m_loaded)
        m_idleCollect.start();
    if (nodes.isEmpty() && !code.isEmpty())
        nodes.append(HighlightNode{code, {}, {}});
    m_cache.insert(key, new QList<HighlightNode>(nodes), 1);
    return nodes;
}

CodeHighlighter &buildHighlighter()
{
    static CodeHighlighter shared;
    return shared;
}
