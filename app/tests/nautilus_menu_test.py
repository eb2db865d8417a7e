"""Nautilus's item "在此文件夹中查找", as installed: the extension and the
desktop entry from an installed share/ folder, loaded with Debian's
nautilus-python typelib (Nautilus 4.0) and the real Gio. Only Nautilus's own
side is played here: the files it hands the extension. Activating the item
must start the installed desktop entry's program, found on the PATH as the
desktop finds it, with the folder as its one argument, byte for byte.

    /usr/bin/python3 nautilus_menu_test.py SHARE_FOLDER
"""

import importlib.util
import os
import select
import shutil
import stat
import sys
import tempfile
import unittest

SHARE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
WORK = tempfile.mkdtemp(prefix="kw-nautilus-")
RECORD = os.path.join(WORK, "arguments")
FAKE_BIN = os.path.join(WORK, "bin")

# Gio reads these when it first looks for a desktop entry: only the
# installed share/ folder holds one, and the kwsearch on the PATH is a
# stand-in that hands its arguments back through a pipe.
os.environ["XDG_DATA_DIRS"] = SHARE or ""
os.environ["XDG_DATA_HOME"] = os.path.join(WORK, "home-share")
os.environ["PATH"] = FAKE_BIN + os.pathsep + os.environ.get("PATH", "")
os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)

import gi  # noqa: E402

gi.require_version("Nautilus", "4.0")
from gi.repository import Gio, Nautilus  # noqa: E402,F401


def load_extension():
    path = os.path.join(SHARE, "nautilus-python", "extensions", "kwsearch.py")
    spec = importlib.util.spec_from_file_location("kwsearch_nautilus", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


class FileInfo:
    """What the extension asks of Nautilus's NautilusFileInfo."""

    def __init__(self, location, directory=True):
        self._location = location
        self._directory = directory

    def is_directory(self):
        return self._directory

    def get_location(self):
        return self._location


def folder_named(name):
    """A real folder under WORK whose last name is `name` (bytes)."""
    path = os.path.join(os.fsencode(WORK), b"folders", name)
    os.makedirs(path, exist_ok=True)
    return path


def launched_arguments():
    """The arguments the stand-in kwsearch was started with. The pipe's
    reading end opens without waiting; the bound only keeps a launch that
    never comes from hanging the run."""
    reader = os.open(RECORD, os.O_RDONLY | os.O_NONBLOCK)
    try:
        data = b""
        while True:
            ready, _, _ = select.select([reader], [], [], 120)
            if not ready:
                raise AssertionError("kwsearch was not started")
            chunk = os.read(reader, 65536)
            if not chunk and data:
                break
            data += chunk
    finally:
        os.close(reader)
    fields = data.split(b"\0")[:-1]
    count = int(fields[0])
    return fields[1 : 1 + count]


FOLDER_NAMES = [
    b"with spaces",
    "关键词 文件夹".encode(),
    b"not utf-8 \xff\xfe",
    b"100% $HOME 'quoted' \"twice\" ;&|",
]


class NautilusMenuTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if SHARE is None:
            raise unittest.SkipTest("usage: nautilus_menu_test.py SHARE_FOLDER")
        os.makedirs(FAKE_BIN, exist_ok=True)
        fake = os.path.join(FAKE_BIN, "kwsearch")
        with open(fake, "w") as script:
            script.write("#!/bin/sh\nprintf '%%s\\0' \"$#\" \"$@\" > '%s'\n" % RECORD)
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
        cls.extension = load_extension()
        cls.provider = cls.extension.KwsearchMenuProvider()

    def check_item_starts_kwsearch(self, items, folder):
        self.assertEqual(len(items), 1)
        item = items[0]
        self.assertIsInstance(item, Nautilus.MenuItem)
        self.assertEqual(item.props.label, "在此文件夹中查找")
        self.assertEqual(item.props.icon, "kwsearch")
        if os.path.exists(RECORD):
            os.unlink(RECORD)
        os.mkfifo(RECORD)
        item.activate()
        self.assertEqual(launched_arguments(), [folder])

    def test_folder_menus_start_kwsearch_on_the_folder(self):
        # Each menu in both interfaces: Nautilus 43's (the files alone) and
        # the older one's (the window first).
        menus = {
            "selected folder": lambda info: self.provider.get_file_items([info]),
            "selected folder, window first": lambda info: self.provider.get_file_items(None, [info]),
            "background": lambda info: self.provider.get_background_items(info),
            "background, window first": lambda info: self.provider.get_background_items(None, info),
        }
        for name in FOLDER_NAMES:
            folder = folder_named(name)
            for menu, items_for in menus.items():
                with self.subTest(folder=name, menu=menu):
                    info = FileInfo(Gio.File.new_for_path(folder))
                    self.check_item_starts_kwsearch(items_for(info), folder)

    def test_no_item_where_kwsearch_cannot_search(self):
        here = Gio.File.new_for_path(folder_named(b"plain"))
        cases = {
            "a file, not a folder": [FileInfo(here, directory=False)],
            "two folders": [FileInfo(here), FileInfo(here)],
            "no folder": [],
            "a folder with no local path": [FileInfo(Gio.File.new_for_uri("kw-none://host/folder"))],
        }
        for case, files in cases.items():
            with self.subTest(case=case):
                self.assertEqual(self.provider.get_file_items(files), [])
        self.assertEqual(
            self.provider.get_background_items(FileInfo(Gio.File.new_for_uri("kw-none://host/folder"))), []
        )

    def test_no_item_while_kwsearch_is_not_installed(self):
        extension = self.extension
        saved = extension.DESKTOP_ENTRY
        extension.DESKTOP_ENTRY = "kwsearch-not-installed.desktop"
        try:
            info = FileInfo(Gio.File.new_for_path(folder_named(b"plain")))
            self.assertEqual(self.provider.get_file_items([info]), [])
            self.assertEqual(self.provider.get_background_items(info), [])
        finally:
            extension.DESKTOP_ENTRY = saved


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
