"""Child processes that end with the test that started them, as
tied_child.h does for the C++ tests: a test killed by ctest at its time
limit, or that dies any other way, takes its servers with it, and none of
them keeps the test's output pipe open, which would leave ctest waiting on
it long past the limit.

The kernel kills a tied child when the thread that started it ends: start
them from the thread that lives as long as they should (the test's main
thread, or the one that waits for them).
"""

import ctypes
import os
import signal
import subprocess

PR_SET_PDEATHSIG = 1
_LIBC = ctypes.CDLL(None, use_errno=True)


def end_with(parent):
    """In the child, at once after the fork: asks for SIGKILL once the
    parent ends. A parent that ended before the request took hold is seen by
    its id (the child was handed on to another process): the child ends
    now."""
    if (_LIBC.prctl(ctypes.c_int(PR_SET_PDEATHSIG), ctypes.c_ulong(signal.SIGKILL), ctypes.c_ulong(0),
                    ctypes.c_ulong(0), ctypes.c_ulong(0)) != 0
            or os.getppid() != parent):
        os._exit(127)


def tied_popen(args, **options):
    """subprocess.Popen for a child that ends with this process."""
    parent = os.getpid()
    return subprocess.Popen(args, preexec_fn=lambda: end_with(parent), **options)
