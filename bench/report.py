#!/usr/bin/env python3
"""Runs the benchmark programs a few times, taking turns, and prints one
table of the measures they state (bench/README.md describes the line each
program prints), with the machine's load before and after.

Usage: report.py <build folder> [--select REGEX] [--repetitions N]

The programs are <build>/bin/<Name> for every bench/**/<Name>.cpp, plus
every bench/**/*Bench.sh script (run with bash and the build folder as its
argument). --select keeps the programs whose name matches REGEX. Each
repetition runs every selected program once, in turn, so a change in the
machine's load falls on all of them alike; a measure's figures are the
medians over the repetitions, and its ratio the median of each run's own
ours/baseline. A program that fails (an exit status other than 0, or no
end within its time limit) fails the report.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

BENCH = os.path.dirname(os.path.abspath(__file__))
PREFIX = 'frondel-measure '
LIMIT = 30 * 60  # seconds for one run of one program


def programs(build):
    found = []
    for folder, _, files in os.walk(BENCH):
        for name in files:
            if name.endswith('.cpp'):
                found.append((name[:-4], [os.path.join(build, 'bin', name[:-4])]))
            elif name.endswith('Bench.sh'):
                found.append((name[:-3], ['bash', os.path.join(folder, name), build]))
    return sorted(found)


def load():
    with open('/proc/loadavg') as f:
        return ' '.join(f.read().split()[:3])


def run(name, command, log):
    """One run: the measures it printed, or an error text."""
    started = time.monotonic()
    try:
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=LIMIT)
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or '')
        with open(log, 'w') as f:
            f.write(out)
        return None, 'no end within %d s' % LIMIT
    except OSError as e:
        return None, str(e)
    with open(log, 'w') as f:
        f.write(result.stdout)
    seconds = time.monotonic() - started
    if result.returncode != 0:
        return None, 'exit status %d after %.0f s (see %s)' % (result.returncode, seconds, log)
    measures = []
    for line in result.stdout.splitlines():
        # The console table may end in a colour code on the same line.
        at = line.find(PREFIX)
        if at >= 0:
            measures.append(json.loads(line[at + len(PREFIX):]))
    return measures, '%.0f s' % seconds


def number(value, unit):
    if value >= 100:
        text = '%.0f' % value
    elif value >= 10:
        text = '%.1f' % value
    else:
        text = '%.3g' % value
    return text + (' ' + unit if unit else '')


def goal_text(goal, unit):
    if 'ratio' in goal:
        return '≤ %g×' % goal['ratio']
    return '≤ %s' % number(goal['limit'], unit)


def verdict(goal, ours, ratio):
    if 'ratio' in goal:
        return 'met' if ratio <= goal['ratio'] else 'missed'
    return 'met' if ours <= goal['limit'] else 'missed'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('build')
    parser.add_argument('--select', default='')
    parser.add_argument('--repetitions', type=int, default=3)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    chosen = [(n, c) for n, c in programs(build) if re.search(args.select, n)]
    if not chosen:
        sys.exit('no benchmark program matches %r' % args.select)
    logs = os.path.join(build, 'bench-report')
    os.makedirs(logs, exist_ok=True)

    before = load()
    started = time.monotonic()
    runs = {}        # measure name -> list of (ours, baseline, unit, goal)
    order = []       # measure names as first seen
    failures = []
    for repetition in range(1, args.repetitions + 1):
        for name, command in chosen:
            if any(f[0] == name for f in failures):
                continue
            measures, note = run(name, command, os.path.join(logs, '%s-%d.log' % (name, repetition)))
            print('%s, round %d: %s' % (name, repetition, note), file=sys.stderr, flush=True)
            if measures is None:
                failures.append((name, note))
                continue
            for m in measures:
                key = m['measure']
                if key not in runs:
                    runs[key] = []
                    order.append(key)
                runs[key].append((m['ours'], m['baseline'], m['unit'], m['goal']))
    after = load()

    print('| measure | goal | baseline | ours | ratio | verdict |')
    print('|---|---|---|---|---|---|')
    for key in order:
        rows = runs[key]
        unit, goal = rows[-1][2], rows[-1][3]
        ours = statistics.median(r[0] for r in rows)
        baseline = statistics.median(r[1] for r in rows)
        ratio = statistics.median(r[0] / r[1] if r[1] else float('inf') for r in rows)
        print('| %s | %s | %s | %s | %.2f× | %s |' % (
            key, goal_text(goal, unit), number(baseline, unit), number(ours, unit), ratio,
            verdict(goal, ours, ratio)))
    for name, note in failures:
        print('| %s | | | | | FAILED: %s |' % (name, note))
    print()
    print('%d round(s) of %d program(s) in %.0f min on %d cores; load average (1, 5, 15 min) '
          'before %s, after %s.' % (args.repetitions, len(chosen), (time.monotonic() - started) / 60,
                                    os.cpu_count(), before, after))
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
