# kwsearch's item in Nautilus's menus of a folder: "在此文件夹中查找" in the
# menu of one selected folder and in the menu of a folder's background,
# which starts kwsearch with that folder in its folder box.
#
# nautilus-python (Debian's python3-nautilus) loads this file from
# /usr/share/nautilus-python/extensions/. kwsearch is started the way the
# desktop starts it: through its desktop entry (kwsearch.desktop, whose
# Exec line takes the folder as %f), launched by Gio with the folder's
# GFile, so the folder's name reaches kwsearch as the file system spells
# it (spaces, CJK, bytes that are no UTF-8), with no command line built
# here. The item is offered only for a folder that has a local path (a
# network place without one could not be searched) and only while the
# desktop entry is installed.
#
# Works with the extension interface of Nautilus 43 and later (4.0:
# get_file_items(files), get_background_items(folder)) and with that of
# the Nautilus versions before it (3.0: the window comes first).

from gi.repository import GObject, Gio, Nautilus

DESKTOP_ENTRY = "kwsearch.desktop"
LABEL = "在此文件夹中查找"
TIP = "用 kwsearch 在此文件夹及其子文件夹中查找关键词"
ICON = "kwsearch"


def desktop_entry():
    """kwsearch's installed desktop entry, or None where it is not installed."""
    try:
        return Gio.DesktopAppInfo.new(DESKTOP_ENTRY)
    except TypeError:  # PyGObject's answer to the constructor's NULL
        return None


def local_folder(file_info):
    """The GFile of `file_info` if it is a folder with a local path, else None."""
    if not file_info.is_directory():
        return None
    location = file_info.get_location()
    if location is None or location.get_path() is None:
        return None
    return location


class KwsearchMenuProvider(GObject.GObject, Nautilus.MenuProvider):
    def _items(self, name, file_info):
        folder = local_folder(file_info)
        if folder is None or desktop_entry() is None:
            return []
        item = Nautilus.MenuItem(name=name, label=LABEL, tip=TIP, icon=ICON)
        item.connect("activate", self._search_in, folder)
        return [item]

    def _search_in(self, _item, folder):
        # Looked up again: the package may have been removed or updated
        # since the menu was built.
        entry = desktop_entry()
        if entry is not None:
            entry.launch([folder], None)

    def get_file_items(self, *arguments):
        files = arguments[-1]
        if len(files) != 1:
            return []
        return self._items("Kwsearch::SearchInFolder", files[0])

    def get_background_items(self, *arguments):
        return self._items("Kwsearch::SearchInCurrentFolder", arguments[-1])
