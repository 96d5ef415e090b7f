#!/usr/bin/env python3
"""Checks that the session hands no mutable container to the rest of the program.

    session_accessors.py SRC_DIR

The public members of the session's headers (IRCService, its channel
registry, its notifiers) may return containers and records by value or by
const reference only: code outside src/irc changes them through the
session's commands. Exit status 1 with one line per fault.
"""

import os
import re
import sys
import tempfile

HEADERS = ('irc/IRCService.h', 'irc/IrcChannelRegistry.h', 'irc/SessionNotifiers.h')
CONTAINERS = ('QHash', 'QMultiHash', 'QMap', 'QSet', 'QList', 'QVector', 'QStringList', 'ChatMessageList',
              'IrcRowList', 'WhoRowList', 'IrcChannel', 'ConversationBuffer', 'IrcUserInfo', 'StateNotifier',
              'SendThrottle', 'OfflineQueue', 'std::vector', 'std::map', 'std::unordered_map')
ACCESS = re.compile(r'^\s*(public|protected|private|Q_SIGNALS|signals)\s*:')
CLASS = re.compile(r'^\s*(class|struct)\s+(\w+)[^;]*$')
# A declaration or inline definition returning a reference: "<type> &name(".
REFERENCE = re.compile(r'^\s*(?:static\s+|virtual\s+|inline\s+)*(const\s+)?([\w:]+)\s*(<.*>)?\s*&\s*(\w+)\s*\(')


def faults_in(path, rel):
    faults = []
    public = False
    depth = 0
    opening = None   # the kind of a class whose body has not opened yet
    outer = []       # (depth outside, access outside) of each open class
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            stripped = line.split('//')[0]
            found = CLASS.match(stripped)
            if found:
                opening = found.group(1)
            for ch in stripped:
                if ch == '{':
                    if opening:
                        outer.append((depth, public))
                        public = opening == 'struct'
                        opening = None
                    depth += 1
                elif ch == '}':
                    depth -= 1
                    if outer and outer[-1][0] == depth:
                        public = outer.pop()[1]
            if found:
                continue
            found = ACCESS.match(stripped)
            if found:
                public = found.group(1) == 'public'
                continue
            found = REFERENCE.match(stripped)
            if not public or not found or found.group(1):
                continue
            if found.group(2) in CONTAINERS:
                faults.append(f'{rel}:{number}: {found.group(4)}() hands out a mutable {found.group(2)}')
    return faults


def check(src):
    faults = []
    for rel in HEADERS:
        path = os.path.join(src, rel)
        if os.path.exists(path):
            faults += faults_in(path, rel)
    return faults


def self_check():
    """A planted mutable accessor is found; const, private and by-value ones pass."""
    with tempfile.TemporaryDirectory() as tree:
        os.makedirs(os.path.join(tree, 'irc'))
        with open(os.path.join(tree, 'irc/IRCService.h'), 'w') as f:
            f.write('class IRCService\n{\npublic:\n'
                    '    const QHash<QString, IrcChannel> &channels() const { return m; }\n'
                    '    QSet<QString> joined() const;\n'
                    'private:\n    struct Part {\n        int n = 0;\n    };\n'
                    '    IrcChannel &ensureChannel(const QString &key);\n};\n')
        if check(tree):
            return 'a sound header was reported: %r' % check(tree)
        with open(os.path.join(tree, 'irc/IRCService.h'), 'a') as f:
            f.write('struct Leak {\n    QHash<QString, QString> &channelKeys() { return m; }\n};\n')
        faults = check(tree)
        if len(faults) != 1 or 'channelKeys' not in faults[0]:
            return 'a mutable accessor was missed: %r' % faults
    return None


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    problem = self_check()
    if problem:
        print('session_accessors.py itself is wrong: ' + problem)
        return 1
    faults = check(argv[1])
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
