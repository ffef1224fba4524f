#!/usr/bin/env python3
"""Lists 32-bit Windows code that uses SSE on a stack it has not aligned.

    check_stack_alignment.py <objdump> <object or archive>...

32-bit Windows keeps the stack 4-byte aligned, and SDL's thread entry points
do not align it further; an SSE instruction that needs a 16-byte aligned
operand faults on a stack slot that is not. So every function that touches
the stack (through %esp or %ebp) with such an instruction must align %esp
itself first ("and $-16,%esp" or stricter), as GCC does on its own when it
keeps SSE values on the stack. Prints each function that does not, with the
instruction, and exits 1; prints a summary and exits 0 when there is none.
"""

import re
import subprocess
import sys

# SSE instructions that take an unaligned memory operand: moves and scalar
# or partial loads, which leave them out of the check.
UNALIGNED = re.compile(
    r"^(movups|movupd|movdqu|lddqu|movss|movsd|movd|movq|movlps|movhps|movlpd|movhpd|"
    r"pinsr[bwdq]|pextr[bwdq]|extractps|insertps|pmov[sz]x\w+|cvt\w*s[sd]2\w*|cvt\w*2s[sd]|"
    r"cvtps2pd|cvtdq2pd|cvtpi2p[sd]|ucomis[sd]|comis[sd]|\w+s[sd]|movnti|prefetch\w*|"
    r"ldmxcsr|stmxcsr|fxsave|fxrstor)$"
)
# Packed SSE instructions whose memory operand must be 16-byte aligned
# (without VEX encoding, which 32-bit code built here never uses).
ALIGNED = re.compile(r"^(movaps|movapd|movdqa|movntps|movntpd|movntdq|movntdqa|\w+ps|\w+pd|p\w+|\w+dq\w*)$")
STACK_OPERAND = re.compile(r"\(%e[bs]p(,|\))")
REALIGN = re.compile(r"\band[l]?\s+\$0xf+[0-9a-f]0,%esp$")
FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\s+(\S+)\s*(.*)$")


def needs_alignment(mnemonic, operands):
    if "%xmm" not in operands or not STACK_OPERAND.search(operands):
        return False
    return ALIGNED.match(mnemonic) is not None and UNALIGNED.match(mnemonic) is None


def offenders(objdump, path):
    listing = subprocess.run(
        [objdump, "-d", "--no-show-raw-insn", "-M", "suffix", path],
        check=True, capture_output=True, text=True
    ).stdout
    member, function, realigned, reported, found, functions = path, None, False, False, [], 0
    for line in listing.splitlines():
        if line.startswith("In archive"):
            continue
        if line.endswith("file format pe-i386"):
            member = f"{path}({line.split(':')[0]})" if path.endswith(".a") else path
            continue
        start = FUNCTION.match(line)
        if start:
            name = start.group(1)
            # NASM's local labels ("function.loop") and macro labels
            # ("..@15.bs") are symbols of their own but lie inside their
            # function, after the function's start.
            if function is not None and (name.startswith(function + ".") or name.startswith("..@")):
                continue
            function, realigned, reported = name, False, False
            functions += 1
            continue
        instruction = INSTRUCTION.match(line)
        if not instruction or function is None or reported:
            continue
        mnemonic, operands = instruction.group(1), instruction.group(2)
        if REALIGN.search(f"{mnemonic} {operands}"):
            realigned = True
        elif not realigned and needs_alignment(mnemonic, operands):
            found.append(f"{member}: {function}: {mnemonic} {operands}")
            reported = True  # one line per function is enough
    return found, functions


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    objdump, paths = sys.argv[1], sys.argv[2:]
    found, functions = [], 0
    for path in paths:
        more, counted = offenders(objdump, path)
        found += more
        functions += counted
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} function(s) use SSE on a stack they have not aligned", file=sys.stderr)
        return 1
    print(f"stack alignment: {functions} functions in {len(paths)} files, none uses SSE on an unaligned stack")
    return 0


if __name__ == "__main__":
    sys.exit(main())
