#!/usr/bin/env python3
"""Finds lambda coroutines that capture and are invoked on the spot.

    coroutine_lambdas.py [--list] PATH...     check (or list) C++ files under PATH
    coroutine_lambdas.py --self-test          run the scanner on its own cases

A lambda coroutine invoked as a temporary, `[&]() -> QCoro::Task<> {...}();`,
keeps running after the closure is destroyed at the end of the statement:
whatever it captured is freed while it is suspended. The safe form passes the
values as arguments to a lambda that captures nothing (the coroutine frame
keeps its own copies). Exit status 1 lists every such place.

The scan works on tokens, not lines: comments and string literals are blanked
first, brackets are matched, so lambdas written over many lines are found as
well as one-liners.
"""
import os
import re
import sys

_TOKEN = re.compile(
    r"""(?P<ws>\s+)
      | (?P<num>\.?\d(?:'?[\w.]|[eEpP][+-])*)
      | (?P<id>[A-Za-z_]\w*)
      | (?P<op>::|->|&&|\|\||<<=?|>>=?|[-+*/%^&|!=<>]=|\+\+|--|\.\.\.|.)""",
    re.VERBOSE | re.DOTALL)

COROUTINE_KEYWORDS = {"co_await", "co_return", "co_yield"}
SPECIFIERS = {"mutable", "constexpr", "consteval", "static", "noexcept", "throw"}
CLOSERS = {")": "(", "]": "[", "}": "{"}


_SPECIAL = re.compile(r"""//|/\*|(?:u8|[uUL])?R"|["']""")


def blank_literals(text):
    """Replaces comments, string and character literals by spaces, keeping
    newlines so that line numbers stay right."""
    out = []
    i, n = 0, len(text)

    def keep_lines(s):
        return re.sub(r"[^\n]", " ", s)

    while i < n:
        m = _SPECIAL.search(text, i)
        if not m:
            out.append(text[i:])
            break
        pos, tok = m.start(), m.group()
        out.append(text[i:pos])
        glued = pos > 0 and (text[pos - 1].isalnum() or text[pos - 1] == "_")
        if tok == "//":
            j = text.find("\n", pos)
            j = n if j < 0 else j
            out.append(keep_lines(text[pos:j]))
            i = j
        elif tok == "/*":
            j = text.find("*/", pos + 2)
            j = n if j < 0 else j + 2
            out.append(keep_lines(text[pos:j]))
            i = j
        elif tok.endswith('R"') and not glued:
            d = re.match(r'([^()\\\s]{0,16})\(', text[m.end():m.end() + 18])
            if not d:
                out.append(tok)
                i = m.end()
                continue
            end = text.find(")" + d.group(1) + '"', m.end())
            end = n if end < 0 else end + len(d.group(1)) + 2
            out.append('""' + keep_lines(text[pos + 2:end]))
            i = end
        elif tok in "\"'" and not (tok == "'" and glued):
            j = pos + 1
            while j < n and text[j] != tok and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(tok + " " * max(0, j - pos - 2) + (tok if j - pos >= 2 else ""))
            i = j
        elif tok.endswith('R"'):
            # An identifier ending in R before a plain string literal.
            out.append(tok[:-1])
            i = m.end() - 1
        else:
            out.append(tok)
            i = m.end()
    return "".join(out)


def tokenize(text):
    tokens = []  # (kind, value, line)
    line = 1
    for m in _TOKEN.finditer(text):
        kind = m.lastgroup
        value = m.group(kind)
        if kind != "ws":
            tokens.append((kind, value, line))
        line += value.count("\n")
    return tokens


def match_brackets(tokens):
    """Index of the matching bracket for every (, [, { and the reverse."""
    pairs = {}
    stack = []
    for i, (_, v, _) in enumerate(tokens):
        if v in "([{":
            stack.append(i)
        elif v in CLOSERS:
            # Unbalanced code (macros, preprocessor branches): pop to the
            # nearest opener of the same kind.
            while stack and tokens[stack[-1]][1] != CLOSERS[v]:
                stack.pop()
            if stack:
                j = stack.pop()
                pairs[i] = j
                pairs[j] = i
    return pairs


def _lambda_at(tokens, pairs, i):
    """When tokens[i] is '[' opening a lambda, returns (captures, body_open,
    body_close); otherwise None."""
    if i not in pairs:
        return None
    prev = tokens[i - 1] if i > 0 else None
    # a[i], f()[0], x][y] and [[attributes]] are no lambdas.
    if prev and (prev[0] in ("id", "num") and prev[1] not in ("return", "co_return", "co_await", "co_yield", "case")
                 or prev[1] in (")", "]")):
        return None
    if i + 1 < len(tokens) and tokens[i + 1][1] == "[":
        return None
    close = pairs[i]
    captures = "".join(t[1] if t[0] != "id" else " " + t[1] for t in tokens[i + 1:close]).strip()
    j = close + 1
    if j < len(tokens) and tokens[j][1] == "<":  # template parameter list
        depth = 0
        while j < len(tokens):
            if tokens[j][1] == "<":
                depth += 1
            elif tokens[j][1] == ">":
                depth -= 1
            elif tokens[j][1] == ">>":
                depth -= 2
            j += 1
            if depth <= 0:
                break
    if j < len(tokens) and tokens[j][1] == "(":
        if j not in pairs:
            return None
        j = pairs[j] + 1
    # Specifiers, attributes, a trailing return type: up to the body's '{'.
    while j < len(tokens):
        v = tokens[j][1]
        if v == "{":
            return captures, j, pairs.get(j)
        if v in (";", "}", ")", "]", ",", "=") and v != "->":
            return None
        if v in ("(", "[") and j in pairs:
            j = pairs[j] + 1
            continue
        j += 1
    return None


def scan(text):
    """Every lambda in `text` as a dict: line, captures, coroutine, invoked."""
    tokens = tokenize(blank_literals(text))
    pairs = match_brackets(tokens)
    lambdas = []
    for i, tok in enumerate(tokens):
        if tok[1] != "[":
            continue
        found = _lambda_at(tokens, pairs, i)
        if not found or found[2] is None:
            continue
        captures, body_open, body_close = found
        lambdas.append({"line": tok[2], "captures": captures, "open": body_open, "close": body_close,
                        "start": i, "coroutine": False,
                        "invoked": body_close + 1 < len(tokens) and tokens[body_close + 1][1] == "("})
    # A co_ keyword belongs to the innermost lambda around it: inner lambdas
    # open later, so they overwrite their outer one's claim.
    owner = {}
    for n, lam in enumerate(lambdas):
        for k in range(lam["open"] + 1, lam["close"]):
            owner[k] = n
    for k, tok in enumerate(tokens):
        if tok[0] == "id" and tok[1] in COROUTINE_KEYWORDS and k in owner:
            lambdas[owner[k]]["coroutine"] = True
    return lambdas


def problems(text):
    return [lam for lam in scan(text) if lam["coroutine"] and lam["invoked"] and lam["captures"]]


def sources(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for dirpath, dirnames, filenames in os.walk(path):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith("."))
            for name in sorted(filenames):
                if name.endswith((".cpp", ".h", ".hpp", ".cc")):
                    yield os.path.join(dirpath, name)


SELF_TEST = [
    # (code, expected number of problems)
    ("void f() { [&]() -> QCoro::Task<> { co_await g(); }(); }", 1),
    ("void f() { [this]() -> QCoro::Task<> { co_await g(); }(); }", 1),
    ("void f() {\n  [&,\n   x]\n  ()\n  -> QCoro::Task<int>\n  {\n    int y = 1;\n    co_return y;\n  }\n  (\n  );\n}", 1),
    ("void f() { [=]() mutable -> QCoro::Task<> { co_await g(); }(); }", 1),
    ("void f() { [p = std::move(q)](int a) -> Task<> { co_await g(a); }(3); }", 1),
    ("void f() { h([&]() -> QCoro::Task<> {\n co_await g();\n }()); }", 1),
    # Safe: no captures, arguments by value.
    ("void f() { [](int a) -> QCoro::Task<> { co_await g(a); }(x); }", 0),
    ("void f() { [](QPointer<W> self) -> QCoro::Task<> {\n co_await g(); if (self) self->x(); }(QPointer(this)); }", 0),
    # Safe: stored, not invoked on the spot.
    ("void f() { auto t = [&]() -> QCoro::Task<> { co_await g(); }; t(); }", 0),
    # Not a coroutine: a capturing lambda that calls a capture-less coroutine.
    ("void f() { m = [self]() { return [](P s) -> Task<> { co_await g(s); }(self); }; }", 0),
    ("void f() { [&]() { return x; }(); }", 0),
    # A co_await in a nested lambda belongs to that lambda only.
    ("void f() { [&]() { return [](int a) -> Task<> { co_await g(a); }(1); }(); }", 0),
    ("void f() { [](int a) { auto t = [&]() -> Task<> { co_await g(a); }; return 0; }(1); }", 0),
    # Subscripts, attributes, comments and strings are no lambdas.
    ("void f() { a[i](x); [[maybe_unused]] int y = b[0]; }", 0),
    ("void f() { // [&]() -> Task<> { co_await g(); }();\n s = \"[&]() -> Task<> { co_await g(); }()\"; }", 0),
    ("void f() { s = R\"x([&]() { co_await g(); }())x\"; /* [&]{ co_await g(); }() */ }", 0),
    ("void f() { s = BAR\"[&]() { co_await g(); }()\"; c = '\\''; n = 1'000; }", 0),
    ("void f() { c = '\"'; [&]() -> Task<> { co_await g(); }(); }", 1),
]


def self_test():
    failures = 0
    for code, expected in SELF_TEST:
        got = len(problems(code))
        if got != expected:
            failures += 1
            print("FALLO: esperaba %d, encontré %d en:\n%s\n" % (expected, got, code))
    print("%d casos, %d fallos" % (len(SELF_TEST), failures))
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    # A scanner that misses its own cases would pass anything.
    if any(len(problems(code)) != expected for code, expected in SELF_TEST):
        self_test()
        return 1
    listing = len(argv) > 1 and argv[1] == "--list"
    paths = argv[2:] if listing else argv[1:]
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    found = 0
    for path in sources(paths):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for lam in scan(text) if listing else problems(text):
            if listing and not lam["coroutine"]:
                continue
            found += 1
            print("%s:%d: [%s]%s" % (path, lam["line"], lam["captures"],
                                     " invocada en el acto" if lam["invoked"] else ""))
    if listing:
        return 0
    if found:
        print("%d corrutinas lambda con capturas invocadas como temporales: sus capturas mueren "
              "mientras esperan. Pasa los valores como argumentos a una lambda sin capturas." % found)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
