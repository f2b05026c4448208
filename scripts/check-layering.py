#!/usr/bin/env python3
"""Checks the include order between the source folders.

Each folder of src/ may include only the folders below it. Bottom first:
  Database, Models       (may include each other, and Support)
  Support                (nothing else, but for the exceptions below)
  Library, Query, Media, Playback, Search, AI, Schema
                         (side by side: one may use another, never in a circle)
  Store
  Browser
  Views                  (the widgets; core never includes them)
  the entry (src/*.cpp)
Only include lines of the form "Folder/Name.h" are read. Prints every line
that breaks the order and exits 1, else prints one line and exits 0.
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')

MIDDLE = ['Library', 'Query', 'Media', 'Playback', 'Search', 'AI', 'Schema']
BASE = {'Database', 'Models', 'Support'}
ALLOWED = {
    'Database': {'Database', 'Models', 'Support'},
    'Models': {'Database', 'Models', 'Support'},
    'Support': {'Support'},
    'Store': BASE | set(MIDDLE) | {'Store'},
    'Browser': BASE | set(MIDDLE) | {'Store', 'Browser'},
}
for m in MIDDLE:
    ALLOWED[m] = BASE | set(MIDDLE)
CORE = set(ALLOWED)

# Named exceptions: (including file or folder prefix, included header).
EXCEPTIONS = {
    # Preferences are made of the view state and the library settings file.
    ('Support/LibraryPrefs.', 'Models/'),
    ('Support/LibraryPrefs.', 'Library/LibrarySettings.h'),
    ('Support/AppSettings.', 'Models/'),
    ('Support/AppSettings.', 'Library/LibrarySettings.h'),
    # The interface the store calls every browser through; it names no
    # browser type.
    ('Store/', 'Browser/BrowserClient.h'),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z]+)/([^"]+)"')


def folder_of(rel):
    parts = rel.split('/')
    return parts[0] if len(parts) > 1 else 'entry'


def excepted(rel, header):
    return any(rel.startswith(a) and header.startswith(b) for a, b in EXCEPTIONS)


def main():
    problems = []
    middle_edges = {}
    for dirpath, _, names in os.walk(ROOT):
        for name in names:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, ROOT).replace(os.sep, '/')
            source = folder_of(rel)
            with open(path, encoding='utf-8') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target, header = m.group(1), m.group(1) + '/' + m.group(2)
                    if source in ('entry', 'Views') or target == source:
                        continue
                    if target == 'Views' or source not in CORE:
                        problems.append(f'{rel}:{number}: core includes {header}')
                    elif target not in ALLOWED[source] and not excepted(rel, header):
                        problems.append(f'{rel}:{number}: {source} is below {target} ({header})')
                    elif source in MIDDLE and target in MIDDLE:
                        middle_edges.setdefault(source, {}).setdefault(target, f'{rel}:{number}')
    # The side-by-side folders must not use each other in a circle.
    def cycle_from(start):
        stack, seen = [(start, [start])], set()
        while stack:
            node, trail = stack.pop()
            for nxt in middle_edges.get(node, {}):
                if nxt == start:
                    return trail + [start]
                if nxt not in seen:
                    seen.add(nxt)
                    stack.append((nxt, trail + [nxt]))
        return None
    reported = set()
    for folder in sorted(middle_edges):
        trail = cycle_from(folder)
        if trail and frozenset(trail) not in reported:
            reported.add(frozenset(trail))
            steps = [f'{a} -> {b} ({middle_edges[a][b]})' for a, b in zip(trail, trail[1:])]
            problems.append('folders include each other in a circle: ' + '; '.join(steps))
    if problems:
        print('layering: the include order between src/ folders is broken:')
        for p in problems:
            print('  ' + p)
        return 1
    print('layering: include order holds')
    return 0


if __name__ == '__main__':
    sys.exit(main())
