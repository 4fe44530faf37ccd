#!/usr/bin/python3
# A FUSE file system for tests whose files list and stat normally but whose reads never return,
# as a share that stopped answering does. Usage: stall_fs.py MOUNTPOINT FILE...
#   each FILE is one of:
#   NAME=SIZE          a file of SIZE bytes none of which can be read
#   NAME=@SOURCE:GOOD  the bytes of SOURCE, of which the first GOOD can be read (direct I/O, so
#                      each read reaches us as the reader asked for it); reads beyond never return
#   either followed by /stat: once anyone has looked up the name CUE, looking at the file (stat,
#                      open) never returns either. The kernel then keeps no names or attributes,
#                      so that every look reaches us.
#   or --hang-listing: once cued, listing the file system's folder never returns.
# Runs in the foreground; the test ends it with SIGKILL, which also fails every read still hanging.
import errno
import os
import stat
import sys
import threading
import time

import fuse

fuse.fuse_python_api = (0, 2)

CUE = '.stall-stats'

files = {}     # name -> size
contents = {}  # name -> (bytes, readable prefix)
hang_stats = set()  # names whose attributes stop answering on the cue
hang_listing = False
cued = False
never = threading.Event()
# One time for every file: a file's attributes do not change while the test runs.
started = int(time.time())


class Attributes(fuse.Stat):
    def __init__(self, mode, size):
        self.st_mode = mode
        self.st_ino = 0
        self.st_dev = 0
        self.st_nlink = 1
        self.st_uid = os.getuid()
        self.st_gid = os.getgid()
        self.st_size = size
        self.st_atime = self.st_mtime = self.st_ctime = started


class StallFs(fuse.Fuse):
    def getattr(self, path):
        global cued
        if path == '/' + CUE:
            cued = True
            return -errno.ENOENT
        if cued and path[1:] in hang_stats:
            never.wait()
            return -errno.EIO
        if path == '/':
            return Attributes(stat.S_IFDIR | 0o755, 0)
        if path[1:] in files:
            return Attributes(stat.S_IFREG | 0o644, files[path[1:]])
        return -errno.ENOENT

    def readdir(self, path, offset):
        if cued and hang_listing:
            never.wait()
            return
        for name in ['.', '..'] + list(files):
            yield fuse.Direntry(name)

    def open(self, path, flags):
        if path[1:] not in files:
            return -errno.ENOENT
        return fuse.FuseFileInfo(direct_io=True) if path[1:] in contents else 0

    def read(self, path, size, offset):
        if path[1:] in contents:
            data, good = contents[path[1:]]
            end = min(offset + size, len(data))
            if end <= good:
                return data[offset:end]
        never.wait()
        return -errno.EIO


if __name__ == '__main__':
    for entry in sys.argv[2:]:
        if entry == '--hang-listing':
            hang_listing = True
            continue
        name, value = entry.split('=', 1)
        if value.endswith('/stat'):
            value = value[:-len('/stat')]
            hang_stats.add(name)
        if value.startswith('@'):
            source, good = value[1:].rsplit(':', 1)
            with open(source, 'rb') as f:
                contents[name] = (f.read(), int(good))
            files[name] = len(contents[name][0])
        else:
            files[name] = int(value)
    server = StallFs(version='stall_fs', usage='', dash_s_do='setsingle')
    options = ['-o', 'attr_timeout=0,entry_timeout=0,negative_timeout=0'] if hang_stats else []
    server.parse(['stall_fs', sys.argv[1], '-f'] + options)
    server.main()
