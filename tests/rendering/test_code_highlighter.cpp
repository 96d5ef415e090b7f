/*
 * Runs code samples through the shared highlighter and checks the node tree, the HTML reader and
 * the coloured block built from them. A language name goes through resolve() and the code through
 * parse(), which must keep every character. For the comparison with the library, a second script
 * engine produces HTML, and readHighlightHtml() turns it into the same node type, so both trees
 * can be compared directly. initTestCase() warms the highlighter first, and a failure there keeps
 * the other tests from running.
 */
#include "rendering/CodeBlock.h"
#include "rendering/CodeHighlighter.h"

#include <QJSEngine>
#include <QtTest>

namespace {

// The class of the innermost node holding `token` (its whole text), or
// "<none>" when the token is not a node of its own.
QString classOf(const QList<HighlightNode> &nodes, const QString &token, const QString &parent = QString())
{
    for (const HighlightNode &node : nodes) {
        // A node without children is a leaf and holds text; one with children lends its class to
        // the leaves below it.
        if (node.children.isEmpty()) {
            if (node.text == token)
                return parent.isEmpty() ? QStringLiteral("<plain>") : parent;
            continue;
        }
        const QString found = classOf(node.children, token, node.className);
        if (!found.isEmpty())
            return found;
    }
    // An empty string means not found and lets the level above go on with the next sibling. A
    // token found outside any class gives "<plain>" instead, so the two cases stay apart.
    return {};
}

QString flatText(const QList<HighlightNode> &nodes)
{
    QString out;
    // Only leaves add text, in document order, so the result can be compared with the source code.
    for (const HighlightNode &node : nodes)
        out += node.children.isEmpty() ? node.text : flatText(node.children);
    return out;
}

} // namespace

class TestCodeHighlighter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY2(buildHighlighter().warm(), "highlight.js did not load"); }

    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("className");
        auto row = [](const char *lang, const char *code, const char *token, const char *cls) {
            // The samples in this table are read as Latin-1, so they must stay plain ASCII. The
            // name goes through "%s" because addRow() takes a printf format.
            QTest::addRow("%s", lang) << QString::fromLatin1(lang) << QString::fromLatin1(code)
                                      << QString::fromLatin1(token) << QString::fromLatin1(cls);
        };
        row("bash", "if [ -f x ]; then echo ${HOME}; fi", "if", "keyword");
        row("cpp", "int main() { return 0; }", "return", "keyword");
        row("css", "body { color: red; }", "body", "selector-tag");
        row("dart", "void main() { var x = 'a'; }", "'a'", "string");
        row("diff", "+added line\n-removed line", "+added line", "addition");
        row("dockerfile", "FROM debian:12\nRUN apt-get update", "FROM", "keyword");
        row("go", "package main\nfunc main() {}", "package", "keyword");
        row("graphql", "query Hero { hero { name } }", "query", "keyword");
        row("http", "GET /index.html HTTP/1.1\nHost: x", "Host", "attribute");
        row("ini", "[section]\nkey = \"v\"", "[section]", "section");
        row("java", "public class A { }", "public", "keyword");
        row("javascript", "const x = 'hola';", "'hola'", "string");
        row("json", "{\"a\": true}", "true", "literal");
        row("kotlin", "fun main() { val x = 1 }", "fun", "keyword");
        row("lua", "local x = 'y'", "'y'", "string");
        row("makefile", "all:\n\t@echo \"hi\"", "\"hi\"", "string");
        row("markdown", "# Titulo", "# Titulo", "section");
        row("nginx", "server { listen 80; }", "listen", "attribute");
        row("objectivec", "@interface A : NSObject\n@end", "@interface", "keyword");
        row("perl", "my $x = 'a';", "'a'", "string");
        row("php", "<?php echo 'a'; ?>", "echo", "keyword");
        // Plain text has no classes, so the whole sample is a single leaf at the top level.
        row("plaintext", "if x then y", "if x then y", "<plain>");
        row("properties", "clave=valor", "clave", "attr");
        row("powershell", "Write-Host \"hola\"", "\"hola\"", "string");
        row("python", "def f():\n    return 1", "def", "keyword");
        row("ruby", "def f\n  'a'\nend", "'a'", "string");
        row("rust", "fn main() { let x = 1; }", "let", "keyword");
        row("scss", "$c: red;\n.a { color: $c; }", "$c", "variable");
        row("shell", "$ ls -la", "$", "meta");
        row("sql", "SELECT * FROM t;", "SELECT", "keyword");
        row("swift", "let x = \"a\"", "\"a\"", "string");
        row("typescript", "let x: number = 1;", "number", "built_in");
        row("xml", "<a href=\"x\">t</a>", "a", "name");
        row("yaml", "clave: 'valor'", "'valor'", "string");
    }
    void languages()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, token);
        QFETCH(QString, className);
        CodeHighlighter &h = buildHighlighter();
        // The names in the table are the final ones, not aliases, so each must resolve to itself.
        QCOMPARE(h.resolve(language), language);
        const QList<HighlightNode> nodes = h.parse(code, language);
        // Highlighting may split the code but must not lose, add or change a character.
        QCOMPARE(flatText(nodes), code);
        QCOMPARE(classOf(nodes, token), className);
    }

    // The highlighter loads the packaged library trimmed and with faster
    // spots; the tree must be the one the library as shipped gives.
    void sameTreeAsTheShippedLibrary_data()
    {
        // The columns and samples of the other test are used again. The rows added here leave
        // token and class empty, as this test does not fetch them.
        languages_data();
        // Unlike the table above, this helper takes the code as a QString, because several samples
        // have accents that a Latin-1 reading of the source bytes would garble.
        auto row = [](const char *name, const char *lang, const QString &code) {
            QTest::addRow("%s", name) << QString::fromLatin1(lang) << code << QString() << QString();
        };
        row("xml embeds css and js", "xml",
            QStringLiteral("<html><style>a { color: red; }</style>\n<script>var x = 1 < 2 && 'a';</script>\n"
                           "<p class=\"x\">&amp; fin</p></html>"));
        row("markdown embeds html", "markdown", QStringLiteral("# Título\n\n*a* <b>negrita</b>\n\n```\ncódigo\n```\n"));
        row("php in html", "php", QStringLiteral("<?php\n$a = \"x $b\";\n// nota\nfunction f() { return 1; }\n?>"));
        row("http body detected", "http",
            QStringLiteral("HTTP/1.1 200 OK\nContent-Type: application/json\n\n{\"a\": [1, true, \"b\"]}\n"));
        row("long python", "python",
            QStringLiteral("def f(x):\n    \"\"\"Doc\n    de varias líneas\"\"\"\n    return [y * 2 for y in x]  # nota\n")
                .repeated(40));
        row("long ruby heredoc", "ruby", QStringLiteral("x = <<~EOS\n  texto\nEOS\nputs \"#{x}\"\n").repeated(30));
        row("long cpp", "cpp", QStringLiteral("/* a\n b */ int f(int a) { return a < 2 ? 1 : 0; } // c\n").repeated(40));
    }
    void sameTreeAsTheShippedLibrary()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        // One reference engine serves all the rows, since loading the library for each would be
        // slow. It is not deleted and lives as long as the process.
        static QJSEngine *reference = [] {
            auto *engine = new QJSEngine;
            // A bare QJSEngine has no browser globals, so self is pointed at the global object,
            // which is where hljs is read from below.
            engine->globalObject().setProperty(QStringLiteral("self"), engine->globalObject());
            engine->evaluate(QStringLiteral("var console = { log: function () {}, warn: function () {} };"));
            // The order matters: the GraphQL grammar is a separate script that adds to the
            // library, so the library must be loaded before it.
            for (const QString &path : {CodeHighlighter::libraryPath(), QStringLiteral(":/rendering/assets/graphql.js")}) {
                QFile file(path);
                if (file.open(QIODevice::ReadOnly))
                    engine->evaluate(QString::fromUtf8(file.readAll()));
            }
            return engine;
        }();
        CodeHighlighter &h = buildHighlighter();
        const QString name = h.resolve(language);
        // Called with hljs as "this", as a script would do. The final true tells the library to go
        // on past syntax that the grammar holds illegal.
        const QJSValue html = reference->globalObject()
                                  .property(QStringLiteral("hljs"))
                                  .property(QStringLiteral("highlight"))
                                  .callWithInstance(reference->globalObject().property(QStringLiteral("hljs")),
                                                    {name, code, true});
        QVERIFY2(!html.isError(), qPrintable(html.toString()));
        // The reference passes through the same reader whose rules are tested below. It returns
        // nothing for HTML it does not accept, hence the check before the value is used.
        const auto expected = readHighlightHtml(html.property(QStringLiteral("value")).toString());
        QVERIFY(expected);
        QCOMPARE(h.parse(code, language), *expected);
    }

    void aliases_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("language");
        QTest::newRow("yml") << "yml" << "yaml";
        QTest::newRow("js") << "js" << "javascript";
        QTest::newRow("py") << "py" << "python";
        QTest::newRow("sh") << "sh" << "bash";
        QTest::newRow("html") << "html" << "xml";
        QTest::newRow("ts") << "ts" << "typescript";
        QTest::newRow("gql") << "gql" << "graphql";
        // Names are matched without regard to case.
        QTest::newRow("upper") << "Python" << "python";
        QTest::newRow("c is not offered") << "c" << "plaintext";
        // Being in the packaged library is not enough: a language that the highlighter does not
        // offer is treated like an unknown name.
        QTest::newRow("other packaged grammar") << "haskell" << "plaintext";
        QTest::newRow("unknown") << "klingon" << "plaintext";
    }
    void aliases()
    {
        QFETCH(QString, alias);
        QFETCH(QString, language);
        QCOMPARE(buildHighlighter().resolve(alias), language);
    }

    void cIsDrawnInTheRootColour()
    {
        const CodeBlockView block = buildCodeBlock(QStringLiteral("int main(void) { return 0; }"), QStringLiteral("c"));
        QCOMPARE(block.language, QStringLiteral("plaintext"));
        // The colours are written as ARGB, so the leading FF means fully opaque.
        QCOMPARE(block.text.root.style.colour, std::optional<QColor>(QColor::fromRgba(0xFFF8F8F2)));
        QCOMPARE(block.background, QColor::fromRgba(0xFF282A36));
        // Spans without a colour of their own take the root's, which is how unclassified code gets
        // one uniform colour.
        for (const RichSpan &span : block.text.root.children)
            QVERIFY(!span.style.colour);
    }

    void themeStylesClasses()
    {
        const CodeBlockView block = buildCodeBlock(QStringLiteral("def f(): return 'x'"), QStringLiteral("python"));
        bool keyword = false;
        // A std::function with a name is needed because the lambda calls itself. The walk covers
        // the whole tree, so the test does not depend on how deep the keyword lies.
        std::function<void(const RichSpan &)> walk = [&](const RichSpan &s) {
            if (s.plainText() == QLatin1String("def") && s.style.colour == QColor::fromRgba(0xFF8BE9FD)
                && s.style.weight == 700)
                keyword = true;
            for (const RichSpan &c : s.children)
                walk(c);
        };
        walk(block.text.root);
        QVERIFY(keyword);
    }

    void tabsBecomeEightSpaces()
    {
        const CodeBlockView block = buildCodeBlock(QStringLiteral("\tx\t= 1"), QStringLiteral("plaintext"));
        // Each tab becomes eight blanks wherever it stands, not a jump to the next tab stop. After
        // "x", in column 8, a tab stop would have added seven.
        QCOMPARE(block.text.root.plainText(), QStringLiteral("        x        = 1"));
    }

    void readerRejectsAnythingButSpans_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("spans") << "<span class=\"hljs-keyword\">if</span> a &amp;&amp; b &lt; c" << true;
        QTest::newRow("nested") << "<span class=\"hljs-a\"><span class=\"hljs-b\">x</span></span>" << true;
        QTest::newRow("other tag") << "<img src=x>" << false;
        QTest::newRow("unclosed") << "<span class=\"hljs-a\">x" << false;
        // Opening and closing tags must balance in both directions: one left open and one too many
        // are both refused.
        QTest::newRow("stray close") << "x</span>" << false;
        // This is valid HTML, but the reader knows a limited set of entities and refuses the rest
        // instead of passing them on as text.
        QTest::newRow("bad entity") << "&nbsp;" << false;
        QTest::newRow("quote in class") << "<span class=\"a\" onclick=\"x\">y</span>" << false;
    }
    void readerRejectsAnythingButSpans()
    {
        QFETCH(QString, html);
        QFETCH(bool, accepted);
        // A refusal covers the whole input: there is no value at all, not the part read up to the
        // problem.
        QCOMPARE(readHighlightHtml(html).has_value(), accepted);
    }

    void readerDecodesText()
    {
        const auto nodes = readHighlightHtml(QStringLiteral("<span class=\"hljs-string\">&quot;a&lt;b&quot;</span>"));
        QVERIFY(nodes);
        QCOMPARE(nodes->size(), 1);
        // The "hljs-" prefix is taken off the class, and the text sits in a child leaf of the
        // span, not in the span's own node.
        QCOMPARE(nodes->first().className, QStringLiteral("string"));
        QCOMPARE(nodes->first().children.first().text, QStringLiteral("\"a<b\""));
    }
};

QTEST_GUILESS_MAIN(TestCodeHighlighter)
#include "test_code_highlighter.moc"
