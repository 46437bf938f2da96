#!/usr/bin/python3
"""layout_test.py: the plugin's includes run one way. The entry (exports, start-up and
shutdown) may include the commands and the settings; those may include the editor's
interface and the runtime replacements; nothing below includes what stands above it, and
the commands and the settings do not include each other. Every source of the plugin's
rooms is read; a room not in the table fails, so a new folder has to be placed first."""
import os
import re
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Each room, and the rooms besides itself that its files may include.
MAY_INCLUDE = {
    "entry": {"commands", "settings", "host", "runtime"},
    "commands": {"host", "runtime"},
    "settings": {"host", "runtime"},
    "host": set(),
    "runtime": set(),
}
SOURCE = re.compile(r"\.(h|c|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def violations(top, rules=MAY_INCLUDE):
    """Every include of a plugin room that the table does not allow, as 'file: include'."""
    found = []
    for room in sorted(rules):
        folder = os.path.join(top, room)
        if not os.path.isdir(folder):
            found.append(f"{room}/: no such room")
            continue
        for name in sorted(os.listdir(folder)):
            if not SOURCE.search(name):
                continue
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                text = f.read()
            for included in INCLUDE.findall(text):
                target = included.split("/")[0] if "/" in included else None
                if target is None:
                    found.append(f"{room}/{name}: {included} (name the room: {room}/{included})")
                elif target != room and target not in rules[room]:
                    what = "no room of the plugin" if target not in rules else f"{room}/ may not include {target}/"
                    found.append(f"{room}/{name}: {included} ({what})")
    return found


class LayoutTest(unittest.TestCase):
    def test_includes_run_one_way(self):
        self.assertEqual(violations(TOP), [])

    def test_a_backward_include_is_seen(self):
        # The check itself, on a small tree: each wrong include below must be reported.
        cases = [
            ("host/host.h", '#include "commands/frmtable.h"\n', "host/ may not include commands/"),
            ("host/host.h", '#include "entry/main.h"\n', "host/ may not include entry/"),
            ("commands/a.cpp", '#include "entry/exports.h"\n', "commands/ may not include entry/"),
            ("settings/a.cpp", '#  include "commands/a.h"\n', "settings/ may not include commands/"),
            ("commands/a.cpp", '#include "a.h"\n', "name the room"),
            ("commands/a.cpp", '#include "frame/host.h"\n', "no room of the plugin"),
        ]
        for path, text, expected in cases:
            with self.subTest(path=path, text=text), tempfile.TemporaryDirectory() as top:
                for room in MAY_INCLUDE:
                    os.mkdir(os.path.join(top, room))
                with open(os.path.join(top, path), "w", encoding="utf-8") as f:
                    f.write('#include <windows.h>\n#include "host/host_messages.h"\n' + text)
                found = violations(top)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_a_missing_room_is_seen(self):
        with tempfile.TemporaryDirectory() as top:
            self.assertEqual(violations(top, {"host": set()}), ["host/: no such room"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
