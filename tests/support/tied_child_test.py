#!/usr/bin/python3
"""A test process killed outright takes the children tied_child.py started
with it, those of tied_popen and those forked and tied by hand, while a
child started with plain subprocess.Popen lives on.

This process adopts the orphans (PR_SET_CHILD_SUBREAPER), so it waits for
each of them itself and sees how it ended.
"""

import ctypes
import os
import select
import signal
import subprocess
import sys
import unittest

PR_SET_CHILD_SUBREAPER = 36
HANG_GUARD_S = 30  # only against hanging where a tied child was not killed

TEST_PROCESS = r"""
import os, subprocess, sys
sys.path.insert(0, sys.argv[1])
from tied_child import end_with, tied_popen
tied = tied_popen(["sleep", "infinity"])
parent = os.getpid()
forked = os.fork()
if forked == 0:
    end_with(parent)
    os.execvp("sleep", ["sleep", "infinity"])
plain = subprocess.Popen(["sleep", "infinity"])
print(tied.pid, forked, plain.pid, flush=True)
sys.stdin.read()
"""


def end_if_left(pid):
    """A child that outlived a failing test goes now."""
    try:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
    except (ProcessLookupError, ChildProcessError):
        pass


class TiedChildren(unittest.TestCase):
    def test_a_killed_test_takes_its_tied_children_with_it(self):
        libc = ctypes.CDLL(None, use_errno=True)
        self.assertEqual(libc.prctl(ctypes.c_int(PR_SET_CHILD_SUBREAPER), ctypes.c_ulong(1), ctypes.c_ulong(0),
                                    ctypes.c_ulong(0), ctypes.c_ulong(0)), 0)
        support = os.path.dirname(os.path.abspath(__file__))
        test = subprocess.Popen([sys.executable, "-c", TEST_PROCESS, support], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        tied, forked, plain = (int(pid) for pid in test.stdout.readline().split())
        for pid in (tied, forked, plain):
            self.addCleanup(end_if_left, pid)
        test.kill()
        test.wait()

        for pid in (tied, forked):
            with self.subTest(pid=pid):
                ended = os.pidfd_open(pid)
                try:
                    ready, _, _ = select.select([ended], [], [], HANG_GUARD_S)
                finally:
                    os.close(ended)
                self.assertTrue(ready, "a tied child outlived its test")
                _, status = os.waitpid(pid, 0)
                self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL, status)

        # The one started plainly is still there, now ours: what the fixture spares us.
        self.assertEqual(os.waitpid(plain, os.WNOHANG), (0, 0))
        os.kill(plain, signal.SIGKILL)
        os.waitpid(plain, 0)


if __name__ == "__main__":
    unittest.main()
