#!/usr/bin/env python3
"""Lists the sources of a unity-built target that cannot share a batch with the others.

Usage: scripts/unity-excludes.py DIR [DIR ...]   (folders relative to the repository root)

A name with internal linkage (an anonymous-namespace helper, a `static` function, a namespace-scope
`const`) defined at the top of two files collides when both land in one batch. The files printed
are a small set whose removal leaves no two remaining files sharing such a name: the EXCLUDE list
of nuvarin_unity_build() (cmake/UnityBuild.cmake). Only Qt-style top-level definitions are read
(the name on a line at column 0); the build itself reports anything this misses.
"""
import collections
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEYWORDS = {'if', 'for', 'while', 'switch', 'return', 'operator', 'else', 'case', 'sizeof', 'emit'}


def internal_names(path):
    names = set()
    scopes = []
    with open(path, encoding='utf-8', errors='replace') as source:
        for line in source:
            line = line.rstrip('\n')
            if not line or line[0] in ' \t#/':
                continue
            opened = re.match(r'namespace\s*(\w*)\s*\{', line)
            if opened:
                scopes.append(('namespace', opened.group(1) or '<anonymous>'))
                continue
            if line.startswith('{'):
                scopes.append(('body', None))
                continue
            if line.startswith('}'):
                if scopes:
                    scopes.pop()
                continue
            if any(kind == 'body' for kind, _ in scopes):
                continue
            path_ = '::'.join(name for _, name in scopes)
            if '<anonymous>' not in path_ and not re.match(r'(static|constexpr|const)\b', line):
                continue
            name = None
            found = re.match(r'(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)\s*(?:[:{;]|$)', line)
            if found:
                name = found.group(1)
            else:
                found = re.match(r'using\s+(\w+)\s*=', line) or \
                    re.match(r'[^(=\[{]*?(\w+)\s*(\(|=|\[|\{|;)', line)
                if found:
                    name = found.group(1)
                    if line[:found.start(1)].endswith('::') or name in KEYWORDS:
                        name = None
            if name:
                names.add(path_.replace('<anonymous>', '').strip(':') + '::' + name)
    return names


def main(folders):
    files = []
    for folder in folders:
        for entry in sorted(os.listdir(os.path.join(ROOT, folder))):
            if entry.endswith('.cpp'):
                files.append(os.path.join(folder, entry))
    owners = collections.defaultdict(set)
    for file in files:
        for name in internal_names(os.path.join(ROOT, file)):
            owners[name].add(file)
    clashes = collections.defaultdict(set)
    for sharing in owners.values():
        for file in sharing:
            clashes[file] |= sharing - {file}
    excluded = set()
    for file in sorted(files, key=lambda f: (-len(clashes[f]), f)):
        if any(other not in excluded for other in clashes[file]):
            excluded.add(file)
    for file in sorted(excluded):
        print(file)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
