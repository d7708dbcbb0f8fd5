# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""Kernel settings the rig raises for its crowds, and puts back.

A crowd of 20 000 processes, or a million ids handed out, needs more than some
machines allow: the id range (kernel.pid_max) and the count of tasks
(kernel.threads-max). Each value raised is first written to a record file
beside the build, so that it is put back at the end, on a failure or Ctrl-C,
and even after a run that was killed outright: the next run finds the record
and puts those values back before anything else.
"""

import json
import os
import subprocess


class KernelSettings:
    def __init__(self, record_path, root="/proc/sys", write=None):
        self.record_path = record_path
        self.root = root
        self.write = write or self._write
        self.saved = {}  # name -> the value found, in the order raised

    def path(self, name):
        return os.path.join(self.root, *name.split("."))

    def read(self, name):
        with open(self.path(name)) as f:
            return int(f.read().split()[0])

    def restore_leftovers(self):
        """Puts back what a killed run left raised; returns the names put back."""
        try:
            with open(self.record_path) as f:
                leftover = json.load(f)
        except (OSError, ValueError):
            return []
        self.saved = dict(leftover)
        return self.restore()

    def raise_to(self, name, value):
        """Raises the setting to at least `value`; returns (before, now)."""
        before = self.read(name)
        if before >= value:
            return before, before
        # Recorded before it is written: a run killed in between still puts it back.
        self.saved.setdefault(name, before)
        self._save_record()
        self.write(self.path(name), value)
        return before, self.read(name)

    def restore(self):
        """Puts every raised setting back, the last raised first."""
        restored = []
        failed = {}
        for name, value in reversed(list(self.saved.items())):
            try:
                self.write(self.path(name), value)
                restored.append(name)
            except (OSError, subprocess.CalledProcessError):
                failed[name] = value
        self.saved = failed
        if failed:
            self._save_record()
        else:
            try:
                os.remove(self.record_path)
            except FileNotFoundError:
                pass
        return restored

    def _save_record(self):
        temporary = self.record_path + ".new"
        with open(temporary, "w") as f:
            json.dump(self.saved, f)
        os.replace(temporary, self.record_path)

    @staticmethod
    def _write(path, value):
        if os.geteuid() == 0:
            with open(path, "w") as f:
                f.write(f"{value}\n")
        else:
            subprocess.run(["sudo", "-n", "tee", path], input=f"{value}\n", text=True,
                           stdout=subprocess.DEVNULL, check=True)
