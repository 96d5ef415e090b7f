#!/usr/bin/env python3
"""Checks that the source tree's includes keep to its layers.

    include_layers.py SRC_DIR BUILD_DIR

1. No two folders of SRC_DIR include each other, directly or round a longer
   loop: a folder's files may include files of the folders below it only.
   This holds for the folders as they lie, and again with each library
   taken as one folder (the one whose CMakeLists.txt makes it, with the
   subfolders it takes its sources from).
2. A library builds only files under its own folder.
3. Every library target links (directly or through what it links) each
   target whose headers its files include, so an include never resolves only
   because everything meets in the final link; and it links directly no
   library of the project whose headers none of its files include.
4. The chat screen's own header is included, and its class named in a
   declaration, only by the app and the screen's folder: features reach the
   screen through ScreenHost and the seams and hooks.

Libraries, their sources and their links come from BUILD_DIR's
library_layout.tsv, which the configure step writes. Exit status 1 with one
line per fault.
"""

import collections
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
# header -> the folders (with their subfolders) whose files may include it;
# the class it defines may be declared there only, too.
PRIVATE_HEADERS = {'screens/chat/ChatScreen.h': ('app', 'screens/chat')}
SOURCE_SUFFIXES = ('.cpp', '.h', '.inc')


def read_includes(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return INCLUDE.findall(f.read())


def source_files(src):
    for folder, _, names in os.walk(src):
        for name in names:
            if name.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, src).replace(os.sep, '/'), path


def folder_edges(src, home=None):
    """folder -> {included folder: [example "file -> header"]}. `home` gives
    the folder of a file that a library takes from elsewhere."""
    home = home or {}
    def folder(rel):
        return home.get(rel, os.path.dirname(rel))
    edges = collections.defaultdict(lambda: collections.defaultdict(list))
    for rel, path in source_files(src):
        here = folder(rel)
        for header in read_includes(path):
            if not os.path.isfile(os.path.join(src, header)):
                continue
            there = folder(header)
            if there != here:
                edges[here][there].append(f'{rel} -> {header}')
    return edges


def strongly_connected(edges):
    """Tarjan's components of more than one node, iteratively."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in list(edges):
        if root in index:
            continue
        work = [(root, iter(edges.get(root, {})))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(edges.get(child, {}))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def folder_cycle_faults(src, home=None, known=None):
    """Lines for each loop of folders; a loop already in `known` (a list of
    folder sets, added to) is not told again."""
    known = [] if known is None else known
    edges = folder_edges(src, home)
    faults = []
    for component in strongly_connected(edges):
        inside = set(component)
        if inside in known:
            continue
        known.append(inside)
        faults.append('folders include each other: ' + ', '.join(component))
        for a in component:
            for b, examples in sorted(edges[a].items()):
                if b in inside:
                    faults.append(f'  {a} -> {b} ({len(examples)}), e.g. {examples[0]}')
    return faults


def libraries_of(src, build):
    """(owner: file -> library, home: file -> library folder, direct links),
    from the layout the configure step writes (library_layout.tsv)."""
    src = os.path.realpath(src)
    owner, home, direct = {}, {}, {}
    with open(os.path.join(build, 'library_layout.tsv'), encoding='utf-8') as f:
        for line in f:
            name, made_in, links, sources = line.rstrip('\n').split('\t')
            direct[name] = set(filter(None, links.split(';')))
            made_in = os.path.realpath(made_in)
            if not made_in.startswith(src + os.sep):
                continue
            for path in filter(None, sources.split(';')):
                path = os.path.realpath(path)
                if path.startswith(src + os.sep):
                    rel = os.path.relpath(path, src).replace(os.sep, '/')
                    owner[rel] = name
                    home[rel] = os.path.relpath(made_in, src).replace(os.sep, '/')
    return owner, home, direct


def link_faults(src, owner, direct):

    reach = {}

    def closure(name):
        if name not in reach:
            seen, todo = set(), [name]
            while todo:
                for d in direct.get(todo.pop(), ()):
                    if d not in seen:
                        seen.add(d)
                        todo.append(d)
            reach[name] = seen
        return reach[name]

    missing = collections.defaultdict(list)
    for rel, target in owner.items():
        for header in read_includes(os.path.join(src, rel)):
            other = owner.get(header)
            if other and other != target and other not in closure(target):
                missing[(target, other)].append(f'{rel} -> {header}')
    faults = [f'{t} includes {o} without linking it ({len(e)}), e.g. {e[0]}'
              for (t, o), e in sorted(missing.items())]
    included = collections.defaultdict(set)
    for rel, target in owner.items():
        for header in read_includes(os.path.join(src, rel)):
            included[target].add(owner.get(header))
    for target in sorted(set(owner.values())):
        for other in sorted(direct.get(target, ())):
            if other in direct and other != target and other not in included[target]:
                faults.append(f'{target} links {other} but none of its files include it')
    return faults


def private_header_faults(src, private=None):
    private = PRIVATE_HEADERS if private is None else private
    faults = []
    for rel, path in sorted(source_files(src)):
        for header, insiders in private.items():
            if any(rel.startswith(folder + '/') for folder in insiders):
                continue
            name = os.path.splitext(os.path.basename(header))[0]
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            if header in INCLUDE.findall(text):
                faults.append(f'{rel} includes {header}, which only {", ".join(insiders)} may include')
            elif re.search(r'^\s*class\s+%s\s*;' % re.escape(name), text, re.M):
                faults.append(f'{rel} declares {name}, which only {", ".join(insiders)} may name')
    return faults


def placement_faults(owner, home):
    return [f'{rel} lies outside {home[rel]}, the folder of {owner[rel]} that builds it'
            for rel in sorted(home) if not rel.startswith(home[rel] + '/')]


def self_check():
    """A loop of three folders is found and a layered tree passes."""
    tree = None

    def put(rel, text):
        os.makedirs(os.path.join(tree, os.path.dirname(rel)), exist_ok=True)
        with open(os.path.join(tree, rel), 'w') as f:
            f.write(text)

    with tempfile.TemporaryDirectory() as tree:
        put('low/A.h', '#pragma once\n')
        put('mid/B.h', '#include "low/A.h"\n')
        put('top/C.cpp', '#include "mid/B.h"\n  #  include "low/A.h"\n')
        if folder_cycle_faults(tree):
            return 'a layered tree was reported'
        put('low/A.cpp', '#include "top/C.h"\n')
        put('top/C.h', '#include "mid/B.h"\n')
        faults = folder_cycle_faults(tree)
        if not faults or 'low, mid, top' not in faults[0]:
            return 'a loop through three folders was missed: %r' % faults
    with tempfile.TemporaryDirectory() as tree:
        # A subfolder of one library reaching up: a loop only once the
        # library is taken as one folder.
        put('low/A.h', '#pragma once\n')
        put('low/sub/D.h', '#include "top/C.h"\n')
        put('top/C.h', '#include "low/A.h"\n')
        if folder_cycle_faults(tree):
            return 'folders as they lie were reported'
        if not folder_cycle_faults(tree, {'low/A.h': 'low', 'low/sub/D.h': 'low'}):
            return 'a loop through a library\'s subfolder was missed'
    with tempfile.TemporaryDirectory() as tree:
        put('low/A.h', '#pragma once\n')
        put('mid/B.cpp', '#include "low/A.h"\n')
        put('top/C.cpp', '#include "mid/B.h"\n')
        put('mid/B.h', '#pragma once\n')
        owner = {'low/A.h': 'low', 'mid/B.cpp': 'mid', 'mid/B.h': 'mid', 'top/C.cpp': 'top'}
        if link_faults(tree, owner, {'low': set(), 'mid': {'low'}, 'top': {'mid'}}):
            return 'links that match the includes were reported'
        faults = link_faults(tree, owner, {'low': set(), 'mid': set(), 'top': {'mid', 'low'}})
        if len(faults) != 2 or 'mid includes low' not in faults[0] or 'top links low' not in faults[1]:
            return 'a missing and an unused link were not both told: %r' % faults
    with tempfile.TemporaryDirectory() as tree:
        private = {'top/Screen.h': ('app', 'top')}
        put('top/Screen.h', '#pragma once\n')
        put('top/sub/Part.cpp', '#include "top/Screen.h"\n')
        put('app/Main.cpp', '#include "top/Screen.h"\n')
        put('feature/Uses.h', '// class Screen; in a comment\nclass ScreenHost;\n')
        put('topology/Near.cpp', '#include "low/A.h"\n')
        if private_header_faults(tree, private):
            return 'the screen\'s own folders or a like name were reported'
        put('topology/Sneaks.cpp', '#include "top/Screen.h"\n')
        put('feature/Takes.h', 'class Screen;\nvoid run(Screen &screen);\n')
        faults = private_header_faults(tree, private)
        if len(faults) != 2 or 'topology/Sneaks.cpp includes' not in faults[1] \
                or 'feature/Takes.h declares Screen' not in faults[0]:
            return 'a feature reaching the screen was missed: %r' % faults
    return None


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip())
        return 2
    problem = self_check()
    if problem:
        print('include_layers.py itself is wrong: ' + problem)
        return 1
    owner, home, direct = libraries_of(argv[1], argv[2])
    loops = []
    faults = (folder_cycle_faults(argv[1], known=loops) + folder_cycle_faults(argv[1], home, loops)
              + placement_faults(owner, home) + link_faults(argv[1], owner, direct)
              + private_header_faults(argv[1]))
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
