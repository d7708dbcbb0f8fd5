# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The kernel settings the rig raises come back, even after a killed run."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from rig_settings import KernelSettings  # noqa: E402


class KernelSettingsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.folder.name, "sys")
        os.makedirs(os.path.join(self.root, "kernel"))
        self.record = os.path.join(self.folder.name, "record.json")
        self.put("kernel.pid_max", 32768)
        self.put("kernel.threads-max", 500000)

    def tearDown(self):
        self.folder.cleanup()

    def put(self, name, value):
        with open(os.path.join(self.root, *name.split(".")), "w") as f:
            f.write(f"{value}\n")

    def value(self, name):
        with open(os.path.join(self.root, *name.split("."))) as f:
            return int(f.read())

    def settings(self):
        return KernelSettings(self.record, root=self.root)

    def test_raises_only_what_is_lower_and_puts_it_back(self):
        settings = self.settings()
        self.assertEqual(settings.raise_to("kernel.pid_max", 4194304), (32768, 4194304))
        self.assertEqual(settings.raise_to("kernel.threads-max", 100000), (500000, 500000))
        self.assertEqual(settings.restore(), ["kernel.pid_max"])
        self.assertEqual(self.value("kernel.pid_max"), 32768)
        self.assertEqual(self.value("kernel.threads-max"), 500000)
        self.assertFalse(os.path.exists(self.record))

    def test_a_killed_run_is_put_back_by_the_next(self):
        # The first run raises and is killed: nothing of it runs any more.
        self.settings().raise_to("kernel.pid_max", 4194304)
        self.settings().raise_to("kernel.pid_max", 4194304)  # a second raise keeps the first value found
        self.assertEqual(self.settings().restore_leftovers(), ["kernel.pid_max"])
        self.assertEqual(self.value("kernel.pid_max"), 32768)
        self.assertEqual(self.settings().restore_leftovers(), [])

    def test_a_write_refused_stays_recorded(self):
        def refuse(path, value):
            raise PermissionError(path)
        settings = self.settings()
        settings.raise_to("kernel.pid_max", 4194304)
        settings.write = refuse
        self.assertEqual(settings.restore(), [])
        self.assertEqual(self.settings().restore_leftovers(), ["kernel.pid_max"])
        self.assertEqual(self.value("kernel.pid_max"), 32768)


if __name__ == "__main__":
    unittest.main()
