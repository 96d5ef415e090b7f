#!/usr/bin/env python3
"""Writes the TERTULIA_CONFIG file of the local demo: every address the
client's table holds points at loopback.

    local_config.py CONFIG_H OUT PLAIN_PORT TLS_PORT BOUNCER_PORT CA_FILE CLOSED_PORT

The IRC servers and the bouncer go to the local network's ports; every other
address (web services, station lists, media and call hosts, link hosts) goes
to CLOSED_PORT on 127.0.0.1, where nothing listens, so those features fail at
once instead of reaching the outside network. The keys are read from
src/core/Config.h, so a new address there is redirected without editing this.
"""
import json
import re
import sys

# Names the client matches in what others send or shows as examples; it never
# connects to them.
NAMES = {"networkDomain", "robotHost", "robotHostLabel", "defaultRobots", "exampleVirtualHost"}

_URL = re.compile(r"^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)(.*)$", re.S)
_HOST = re.compile(r"^([A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)+)(:\d+)?((?:/.*)?)$", re.S)


def fields(header_text):
    """(type, name, [string literals of the default]) for every X(...) entry."""
    text = re.sub(r"/\*.*?\*/", " ", header_text, flags=re.S)
    text = text.replace("\\\n", "\n")
    start = text.find("#define TERTULIA_CONFIG_FIELDS(X)")
    if start < 0:
        raise SystemExit("no encuentro TERTULIA_CONFIG_FIELDS en la cabecera")
    out = []
    i = text.find("X(", start + len("#define TERTULIA_CONFIG_FIELDS(X)"))
    while i >= 0:
        depth, j = 0, i + 1
        while j < len(text):
            if text[j] == "(":
                depth += 1
            elif text[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        body = text[i + 2:j]
        kind, name, default = [p.strip() for p in body.split(",", 2)]
        out.append((kind, name, re.findall(r'QStringLiteral\("((?:[^"\\]|\\.)*)"\)', default)))
        nxt = re.compile(r"\bX\(").search(text, j)
        if not nxt or text.rfind("struct Config", j, nxt.start()) >= 0:
            break
        i = nxt.start()
    return out


def is_address(value):
    m = _URL.match(value)
    if m:
        return True
    m = _HOST.match(value)
    return bool(m) and not m.group(1).replace(".", "").isdigit() and re.search(r"\.[A-Za-z]{2,}$", m.group(1)) is not None


def to_loopback(value, closed):
    m = _URL.match(value)
    if m:
        scheme = m.group(1).lower()
        scheme = {"https": "http", "wss": "ws"}.get(scheme, scheme)
        return "%s://127.0.0.1:%s%s" % (scheme, closed, m.group(3))
    m = _HOST.match(value)
    return "127.0.0.1:%s%s" % (closed, m.group(3))


def local_config(header_text, plain, tls, bouncer, ca, closed):
    config = {}
    for kind, name, literals in fields(header_text):
        if name in NAMES or kind not in ("QString", "QStringList"):
            continue
        if kind == "QString":
            if len(literals) == 1 and is_address(literals[0]):
                config[name] = to_loopback(literals[0], closed)
        elif any(is_address(v) for v in literals):
            mapped = []
            for v in literals:
                v = to_loopback(v, closed) if is_address(v) else v
                if v not in mapped:
                    mapped.append(v)
            config[name] = mapped
    config.update({
        "ircHostBrezo": "127.0.0.1", "ircHostJunco": "127.0.0.1",
        "ircHostLegacy": "127.0.0.1", "ircHostPlain": "127.0.0.1",
        "ircTlsPort": int(tls), "ircPlainPort": int(plain),
        "bouncerHost": "127.0.0.1", "bouncerPort": int(bouncer),
        "ircCaFile": ca,
        "nickServiceNick": "NickServ", "chanServiceNick": "ChanServ",
        "operServiceNick": "OperServ", "hostServiceNick": "HostServ",
    })
    return config


def main(argv):
    if len(argv) != 8:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    header, out, plain, tls, bouncer, ca, closed = argv[1:]
    with open(header, encoding="utf-8") as f:
        config = local_config(f.read(), plain, tls, bouncer, ca, closed)
    with open(out, "w", encoding="utf-8") as f:
        json.dump(config, f, indent=2, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
