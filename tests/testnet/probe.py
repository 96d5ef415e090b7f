#!/usr/bin/env python3
"""Readiness probes used by start.sh (python3 standard library only).

Every probe talks to 127.0.0.1 only and is bounded by a timeout; it prints
one line and exits 0 on success, 1 on failure.

  probe.py tcp      PORT TIMEOUT
  probe.py tls      PORT CAFILE TIMEOUT
  probe.py ircd     PLAIN_PORT LINK_PORT TLS_PORT CAFILE TIMEOUT  # all three
  probe.py sasl     PORT TIMEOUT               # CAP LS 302 advertises sasl
  probe.py register PORT NICK PASSWORD TIMEOUT [WAITNICK]
                    # NickServ REGISTER; then (optional) wait until WAITNICK
                    # is online (ISON), on the same connection
  probe.py znc      ZNC_PORT USER PASSWORD NICK TIMEOUT  # ZNC login works
  probe.py freeports COUNT   # COUNT distinct free loopback ports, one a line
"""

import random
import socket
import ssl
import sys
import time

HOST = "127.0.0.1"


class Conn:
    def __init__(self, port, timeout, tls=False, cafile=None):
        sock = socket.create_connection((HOST, port), timeout=timeout)
        if tls:
            ctx = ssl.create_default_context(cafile=cafile)
            sock = ctx.wrap_socket(sock, server_hostname="localhost")
        self.sock = sock
        self.buf = b""

    def send(self, line):
        self.sock.sendall(line.encode() + b"\r\n")

    def lines(self, deadline):
        """Yield received lines until deadline; PINGs are answered here."""
        while time.time() < deadline:
            while b"\n" in self.buf:
                raw, self.buf = self.buf.split(b"\n", 1)
                line = raw.rstrip(b"\r").decode("utf-8", "replace")
                if line.startswith("PING"):
                    self.send("PONG" + line[4:])
                    continue
                yield line
            self.sock.settimeout(max(0.05, deadline - time.time()))
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                return
            if not data:
                return
            self.buf += data

    def close(self):
        try:
            self.send("QUIT :probe done")
        except OSError:
            pass
        self.sock.close()


def words(line):
    """Split off tags and source; return (source, command, params)."""
    if line.startswith("@"):
        line = line.split(" ", 1)[1]
    src = ""
    if line.startswith(":"):
        src, line = line[1:].split(" ", 1)
    if " :" in line:
        head, trail = line.split(" :", 1)
        params = head.split() + [trail]
    else:
        params = line.split()
    return src, params[0].upper(), params[1:]


def register_client(conn, nick, deadline):
    conn.send("NICK " + nick)
    conn.send("USER probe 0 * :testnet probe")
    for line in conn.lines(deadline):
        _, cmd, _ = words(line)
        if cmd in ("376", "422"):
            return True
        if cmd in ("433", "432", "465", "ERROR"):
            raise RuntimeError(line)
    return False


def probe_tcp(port, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            socket.create_connection((HOST, port), timeout=1).close()
            return "port %d accepts connections" % port
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("port %d not accepting connections after %ss" % (port, timeout))


def probe_tls(port, cafile, timeout):
    deadline = time.time() + timeout
    last = None
    while time.time() < deadline:
        try:
            c = Conn(port, 2, tls=True, cafile=cafile)
            ver = c.sock.version()
            c.sock.close()
            return "TLS port %d handshake ok (%s, cert verified for localhost)" % (port, ver)
        except (OSError, ssl.SSLError) as e:
            last = e
            time.sleep(0.1)
    raise RuntimeError("TLS handshake on port %d failed: %s" % (port, last))


def probe_ircd(plain, link, tls, cafile, timeout):
    return "; ".join([probe_tcp(plain, timeout), probe_tcp(link, timeout),
                      probe_tls(tls, cafile, timeout)])


def probe_sasl(port, timeout):
    deadline = time.time() + timeout
    caps = ""
    while time.time() < deadline:
        c = Conn(port, 2)
        c.send("CAP LS 302")
        caps = ""
        for line in c.lines(min(deadline, time.time() + 2)):
            _, cmd, params = words(line)
            if cmd == "CAP" and len(params) >= 3 and params[1] == "LS":
                caps += " " + params[-1]
                if params[2] != "*":
                    break
        c.sock.close()
        if any(cap.split("=")[0] == "sasl" for cap in caps.split()):
            return "services linked: CAP LS 302 advertises sasl"
        time.sleep(0.1)
    raise RuntimeError("sasl never advertised (services not linked?); last CAP LS:%s" % caps)


def probe_register(port, nick, password, timeout, waitnick=None):
    deadline = time.time() + timeout
    c = Conn(port, timeout)
    if not register_client(c, nick, deadline):
        raise RuntimeError("could not register client %s" % nick)
    c.send("PRIVMSG NickServ :REGISTER %s %s@test.local" % (password, nick))
    result = None
    for line in c.lines(deadline):
        src, cmd, params = words(line)
        if cmd == "NOTICE" and src.lower().startswith("nickserv!"):
            text = params[-1]
            if "registered" in text.lower() or "registrado" in text.lower():
                result = "NickServ: %s" % text
                break
    if result is None:
        c.close()
        raise RuntimeError("NickServ did not confirm registration of %s" % nick)
    if waitnick:
        seen = False
        while time.time() < deadline and not seen:
            c.send("ISON " + waitnick)
            for line in c.lines(min(deadline, time.time() + 1)):
                _, cmd, params = words(line)
                if cmd == "303":
                    seen = waitnick.lower() in params[-1].lower().split()
                    break
            if not seen:
                time.sleep(0.1)
        if not seen:
            c.close()
            raise RuntimeError("%s; but %s never came online" % (result, waitnick))
        result += "; %s is online" % waitnick
    c.close()
    return result


def probe_znc(znc_port, user, password, nick, timeout):
    """Log in to ZNC; its network must already be connected (start.sh
    checks that with `register ... WAITNICK` first)."""
    deadline = time.time() + timeout
    z = Conn(znc_port, timeout)
    z.send("PASS %s:%s" % (user, password))
    z.send("NICK " + nick)
    z.send("USER %s 0 * :probe" % user)
    for line in z.lines(deadline):
        src, cmd, params = words(line)
        if cmd == "464":
            raise RuntimeError("ZNC rejected the password: " + line)
        if cmd in ("376", "422") and src == "irc.test.local":
            z.sock.close()  # no QUIT: ZNC would not forward it anyway
            return "ZNC on port %d: login as %s ok, network connected as %s" % (znc_port, user, nick)
    z.sock.close()
    raise RuntimeError("ZNC login did not replay the network welcome")


def free_ports(count):
    """Ports that bind on 127.0.0.1 right now, all held at once so they are
    distinct, picked at random below the kernel's ephemeral range (so an
    outgoing connection of the daemons cannot take one in the meantime)."""
    low, high = 32768, 60999
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
            low, high = (int(x) for x in f.read().split())
    except (OSError, ValueError):
        pass
    if low > 12000:
        pool = range(10000, low)
    else:
        pool = range(high + 1, 65536)
    held = []
    try:
        for port in random.sample(pool, min(len(pool), 400)):
            if len(held) == count:
                break
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            try:
                s.bind((HOST, port))
            except OSError:
                s.close()
                continue
            held.append(s)
        if len(held) < count:
            raise RuntimeError("found only %d free loopback ports" % len(held))
        return "\n".join(str(s.getsockname()[1]) for s in held)
    finally:
        for s in held:
            s.close()


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    what, args = argv[1], argv[2:]
    try:
        if what == "tcp":
            msg = probe_tcp(int(args[0]), float(args[1]))
        elif what == "tls":
            msg = probe_tls(int(args[0]), args[1], float(args[2]))
        elif what == "ircd":
            msg = probe_ircd(int(args[0]), int(args[1]), int(args[2]), args[3], float(args[4]))
        elif what == "sasl":
            msg = probe_sasl(int(args[0]), float(args[1]))
        elif what == "register":
            msg = probe_register(int(args[0]), args[1], args[2], float(args[3]),
                                 args[4] if len(args) > 4 else None)
        elif what == "freeports":
            msg = free_ports(int(args[0]))
        elif what == "znc":
            msg = probe_znc(int(args[0]), args[1], args[2], args[3], float(args[4]))
        else:
            print("unknown probe " + what)
            return 2
    except Exception as e:  # noqa: BLE001 - report any failure as one line
        print("probe %s failed: %s" % (what, e))
        return 1
    print(msg)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
