# SPDX-FileCopyrightText: 2026 the Velmora authors
# SPDX-License-Identifier: MIT

"""The rig's progress on standard error, as build tools show theirs.

On a terminal, one live line redrawn every second: the steps done of the
total, what runs now, the time so far and an estimate of the rest. When
standard error is not a terminal (CI, a log file), the same line about once a
minute. Standard output, where the table goes, is never touched.

The estimate starts from each step's planned length and is corrected by how
long the steps done so far really took against their plan.
"""

import threading
import time


def clock_text(seconds):
    seconds = max(0, int(round(seconds)))
    hours, rest = divmod(seconds, 3600)
    minutes, seconds = divmod(rest, 60)
    return f"{hours}:{minutes:02}:{seconds:02}" if hours else f"{minutes}:{seconds:02}"


class Progress:
    def __init__(self, planned, stream, live=None, clock=time.monotonic, log_every=60.0, width=None):
        """planned: the planned seconds of each step, in order."""
        self.planned = list(planned)
        self.stream = stream
        self.live = stream.isatty() if live is None else live
        self.clock = clock
        self.log_every = log_every
        self.width = width
        self.started = clock()
        self.done = 0  # steps finished
        self.done_planned = 0.0  # their planned seconds
        self.step_started = self.started
        self.step_fraction = None  # how far the running step says it is, when it knows
        self.label = "starting"
        self.last_log = None
        self.shown = False
        self.lock = threading.Lock()
        self.ticker = None
        self.stopping = threading.Event()

    def skip(self, steps):
        """Steps planned next that will not run (a crowd that did not start)."""
        with self.lock:
            del self.planned[self.done:self.done + steps]

    def start(self, label):
        """The next step begins."""
        with self.lock:
            self.label = label
            self.step_started = self.clock()
            self.step_fraction = None
            self._show(force_log=self.last_log is None)

    def advance(self, fraction):
        """The running step reports how much of it is done (0 to 1)."""
        with self.lock:
            self.step_fraction = min(1.0, max(0.0, fraction))

    def finish(self):
        """The running step ended."""
        with self.lock:
            if self.done < len(self.planned):
                self.done_planned += self.planned[self.done]
            self.done += 1
            self.step_fraction = None
            self.step_started = self.clock()

    def note(self, text):
        """A message of its own, kept above the live line."""
        with self.lock:
            self._clear()
            self.stream.write(f"rig: {text}\n")
            self.stream.flush()
            self._show()

    def remaining(self):
        """Seconds still to go, by the plan corrected with what the steps done took."""
        now = self.clock()
        total = len(self.planned)
        if self.done >= total:
            return 0.0
        in_step = now - self.step_started
        step_plan = self.planned[self.done]
        elapsed_done = self.step_started - self.started
        pace = elapsed_done / self.done_planned if self.done_planned > 0 else 1.0
        pace = min(3.0, max(0.5, pace))
        if self.step_fraction and self.step_fraction >= 0.02:  # too early, it says little
            step_left = in_step / self.step_fraction - in_step
        else:
            step_left = max(0.0, step_plan * pace - in_step)
        return step_left + sum(self.planned[self.done + 1:]) * pace

    def line(self):
        now = self.clock()
        total = len(self.planned)
        return (f"rig [{min(self.done, total)}/{total}] {self.label} · {clock_text(now - self.started)} "
                f"so far, about {clock_text(self.remaining())} left")

    def _clear(self):
        if self.live and self.shown:
            self.stream.write("\r\x1b[K")
            self.shown = False

    def _show(self, force_log=False):
        text = self.line()
        if self.live:
            if self.width:
                text = text[:self.width - 1]
            self.stream.write("\r\x1b[K" + text)
            self.shown = True
            self.stream.flush()
            return
        now = self.clock()
        if force_log or self.last_log is None or now - self.last_log >= self.log_every:
            self.stream.write(text + "\n")
            self.stream.flush()
            self.last_log = now

    def tick(self):
        with self.lock:
            self._show()

    def run_ticker(self, every=1.0):
        """Redraws (or logs, when due) every `every` seconds until close()."""
        def loop():
            while not self.stopping.wait(every):
                self.tick()
        self.ticker = threading.Thread(target=loop, daemon=True)
        self.ticker.start()

    def close(self, text=None):
        self.stopping.set()
        if self.ticker:
            self.ticker.join()
        with self.lock:
            self._clear()
            if text:
                self.stream.write(f"rig: {text}\n")
            self.stream.flush()
