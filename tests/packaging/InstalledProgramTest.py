#!/usr/bin/env python3
"""Installs the build into a temporary prefix and starts the installed
program offscreen on a library, by the command its desktop entry names and
with the prefix's bin folder not on the PATH: the program must find its
bundled ONNX Runtime through its run path and its resources beside its bin
folder, open the stored last library and keep running.

Usage: InstalledProgramTest.py <build folder>
"""
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 120  # seconds; generous for a loaded machine


def fail(message):
    print('FAIL: ' + message)
    sys.exit(1)


def main():
    build = os.path.abspath(sys.argv[1])
    # A space in the prefix, as a desktop entry's Exec must quote it.
    root = tempfile.mkdtemp(prefix='frondel install-')
    try:
        run(build, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print('installed program ran')


def run(build, root):
    prefix = os.path.join(root, 'prefix')
    result = subprocess.run(['cmake', '--install', build, '--prefix', prefix],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        fail('cmake --install failed:\n' + result.stdout)

    program = os.path.join(prefix, 'bin', 'frondel')
    expected = [
        program,
        os.path.join(prefix, 'lib', 'frondel', 'libonnxruntime.so.1'),
        os.path.join(prefix, 'share', 'applications', 'frondel.desktop'),
        os.path.join(prefix, 'share', 'icons', 'hicolor', 'scalable', 'apps', 'frondel.svg'),
    ] + [os.path.join(prefix, 'share', 'icons', 'hicolor', '%dx%d' % (s, s), 'apps', 'frondel.png')
         for s in (48, 128, 256)]
    for path in expected:
        if not os.path.isfile(path):
            fail('not installed: ' + path)
    if not os.access(program, os.X_OK):
        fail('not executable: ' + program)
    if not os.path.isdir(os.path.join(prefix, 'share', 'frondel')):
        fail('no resources folder')
    entry = open(os.path.join(prefix, 'share', 'applications', 'frondel.desktop')).read().splitlines()
    for line in ('Name=Frondel', 'Icon=frondel', 'Categories=AudioVideo;Video;'):
        if line not in entry:
            fail('desktop entry lacks ' + line)
    # The launcher runs Exec as it stands: it must name the installed
    # program itself, as the prefix's bin folder need not be on the PATH.
    execs = [line[len('Exec='):] for line in entry if line.startswith('Exec=')]
    if len(execs) != 1:
        fail('desktop entry has %d Exec lines' % len(execs))
    command = shlex.split(execs[0])
    if command != [program]:
        fail('desktop entry starts %r, not the installed %s' % (execs[0], program))

    home = os.path.join(root, 'home')
    env = {k: v for k, v in os.environ.items()
           if k not in ('FRONDEL_RESOURCES', 'LD_LIBRARY_PATH', 'DBUS_SESSION_BUS_ADDRESS')}
    env.update({
        'HOME': home,
        'XDG_CONFIG_HOME': os.path.join(home, '.config'),
        'XDG_DATA_HOME': os.path.join(home, '.local', 'share'),
        'XDG_CACHE_HOME': os.path.join(home, '.cache'),
        'XDG_RUNTIME_DIR': os.path.join(root, 'runtime'),
        'QT_QPA_PLATFORM': 'offscreen',
        'PATH': '/usr/bin:/bin',
    })
    for name in ('XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR'):
        os.makedirs(env[name], mode=0o700, exist_ok=True)

    libraries = subprocess.run(['ldd', program], env=env, stdout=subprocess.PIPE, text=True).stdout
    onnx = [line.split('=>')[1].split('(')[0].strip() for line in libraries.splitlines()
            if 'libonnxruntime' in line and '=>' in line]
    bundled = os.path.realpath(os.path.join(prefix, 'lib', 'frondel'))
    if not onnx or os.path.dirname(os.path.realpath(onnx[0])) != bundled:
        fail('ONNX Runtime not found beside the program:\n' + libraries)

    # The last library: an empty database file, which opening migrates and
    # completes with the library's folders.
    library = os.path.join(root, 'Footage')
    os.makedirs(library)
    open(os.path.join(library, 'library.db'), 'wb').close()
    config = os.path.join(env['XDG_CONFIG_HOME'], 'marrowind')
    os.makedirs(config)
    with open(os.path.join(config, 'Frondel.conf'), 'w') as f:
        f.write('[General]\nFrondel.libraryPath=%s\n' % library)

    log = open(os.path.join(root, 'program.log'), 'w+')
    process = subprocess.Popen(command, env=env, cwd=root, stdout=log, stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + TIMEOUT
        settings = os.path.join(config, 'Frondel.conf')

        def opened():
            # The open library is put first in the recent list.
            return (os.path.isdir(os.path.join(library, 'originals'))
                    and 'recentLibraries' in open(settings).read())

        while not opened():
            if process.poll() is not None:
                log.seek(0)
                fail('the program ended with %d:\n%s' % (process.returncode, log.read()))
            if time.monotonic() > deadline:
                fail('the program did not open the library within %d s' % TIMEOUT)
            time.sleep(0.2)
        if process.poll() is not None:
            log.seek(0)
            fail('the program ended with %d after opening the library:\n%s' % (process.returncode, log.read()))
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


if __name__ == '__main__':
    main()
