#!/usr/bin/env python3
"""The layer check run on small source trees made here: each include that breaks a rule of the
house is reported and fails the check, and a tree whose includes all point down passes.

    check_layers_test.py CHECK_LAYERS_PY
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

# One include each that reaches up or sideways: the file, and what it includes.
BREAKING = [
    ("core/worker.cpp", "gui/painter.h"),
    ("api/client.cpp", "gui/context.h"),
    ("update/install.cpp", "gui/image.h"),
    ("records/config.cpp", "gui/color.h"),
    ("protocol/request.h", "gui/image.h"),
    ("records/config.cpp", "core/shared_state.h"),
    ("platform/keyring.cpp", "records/config.h"),
    ("gui/painter.cpp", "core/shared_state.h"),
    ("gui/painter.cpp", "platform/threads.h"),
    ("core/worker.cpp", "api/http_client.h"),
    ("pictures/decode.cpp", "api/http_client.h"),
    ("ui/kit/widgets.cpp", "ui/pages/page.h"),
    ("ui/timer/timer_screen.cpp", "ui/pages/page.h"),
    ("ui/pages/themes_page.cpp", "ui/app.h"),
    ("ui/pages/themes_page.cpp", "ui/window.h"),
    ("ui/kit/widgets.cpp", "ui/timer/timer_screen.h"),
    ("svg/document.cpp", "records/config.h"),
]

# Includes that point down, or into the folder's own headers.
ALLOWED = [
    ("core/worker.cpp", "records/config.h"),
    ("core/worker.cpp", "core/shared_state.h"),
    ("api/client.cpp", "pictures/decode.h"),
    ("ui/pages/themes_page.cpp", "ui/kit/widgets.h"),
    ("ui/app.cpp", "ui/pages/page.h"),
    ("ui/window.cpp", "gui/context.h"),
    ("main.cpp", "ui/app.h"),
    ("svg/document.cpp", "gui/painter.h"),
]


def run_check(tree):
    with tempfile.TemporaryDirectory() as src:
        for path, included in tree:
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "a", encoding="utf-8") as f:
                f.write(f'#include "{included}"\n')
        return subprocess.run([sys.executable, CHECK, src], capture_output=True, text=True,
                              timeout=60, check=False)


class LayerCheck(unittest.TestCase):
    def test_each_upward_or_sideways_include_fails(self):
        for path, included in BREAKING:
            with self.subTest(path=path, included=included):
                result = run_check(ALLOWED + [(path, included)])
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"includes {included}", result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_a_tree_whose_includes_point_down_passes(self):
        result = run_check(ALLOWED)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
