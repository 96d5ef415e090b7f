#include "rendering/CodeHighlighter.h"

#include "core/Log.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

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
            text += c;
            ++at;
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

CodeHighlighter::CodeHighlighter() : m_cache(512) {}
CodeHighlighter::~CodeHighlighter() = default;

bool CodeHighlighter::warm()
{
    return load();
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
    QJSValue result = library.isEmpty() ? QJSValue() : m_engine->evaluate(library, libraryPath());
    if (library.isEmpty() || result.isError() || !global.property(QStringLiteral("hljs")).isObject()) {
        Log::warn(u"Código", QStringLiteral("No se pudo cargar el resaltado de código (%1): %2")
                         .arg(libraryPath(), result.toString()));
        m_failed = true;
        return false;
    }
    result = m_engine->evaluate(graphql, QStringLiteral("graphql.js"));
    QJSValue names = m_engine->newArray(languages().size());
    for (int i = 0; i < languages().size(); ++i)
        names.setProperty(i, languages().at(i));
    QJSValue excluded = m_engine->newArray(kNotOffered.size());
    for (int i = 0; i < kNotOffered.size(); ++i)
        excluded.setProperty(i, kNotOffered.at(i));
    global.setProperty(QStringLiteral("offeredNames"), names);
    global.setProperty(QStringLiteral("notOffered"), excluded);
    result = m_engine->evaluate(QStringLiteral(R"JS(
        var offered = offeredNames.map(function (n) { return hljs.getLanguage(n); });
        function resolveLanguage(name) {
            name = String(name || '').toLowerCase();
            if (notOffered.indexOf(name) >= 0) return 'plaintext';
            var language = hljs.getLanguage(name);
            var at = language ? offered.indexOf(language) : -1;
            return at >= 0 ? offeredNames[at] : 'plaintext';
        }
        function highlightCode(code, name) {
            return hljs.highlight(resolveLanguage(name), code, true).value;
        }
    )JS"));
    if (result.isError()) {
        Log::warn(u"Código", QStringLiteral("No se pudo preparar el resaltado de código: %1").arg(result.toString()));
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
    return m_engine->globalObject().property(QStringLiteral("resolveLanguage")).call({language}).toString();
}

QList<HighlightNode> CodeHighlighter::parse(const QString &code, const QString &language)
{
    const QString key = language + u'\x1f' + code;
    if (const QList<HighlightNode> *hit = m_cache.object(key))
        return *hit;
    QList<HighlightNode> nodes;
    if (load()) {
        const QJSValue value =
            m_engine->globalObject().property(QStringLiteral("highlightCode")).call({code, language});
        if (value.isError())
            Log::warn(u"Código", QStringLiteral("Fallo al resaltar %1: %2").arg(language, value.toString()));
        if (!value.isError()) {
            if (auto read = readHighlightHtml(value.toString()))
                nodes = *read;
            else
                Log::warn(u"Código", QStringLiteral("Resaltado de código con etiquetas inesperadas; se muestra sin color"));
        }
    }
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
