"""The command line of qzhost, and the examples. usage: qzhost_test.py HOST..."""
import pathlib
import sys

from hosts import OK, expect, play, run

host = sys.argv[1:]

expect(play(host, '# a comment\n\nobject "my thing" t\nset "my thing" "a b"="x\\"\\\\\\x01"y\\z n:i32=-0x10 s:u64=2K\n'
                  'show "my thing"\nshow other\necho Größe\nstart\n'),
       ["prop Name=my thing", 'prop a b=x"\\\\x01y\\z', "prop n=-16", "prop s=2048", "none", "Größe", OK])

for line in ["jump", "disk", "fill E: 10", 'echo "open', "set misc n:u32=-1", "call system Unknown", "fail tea 1"]:
    result = run(host, f"echo first\n{line}\necho never\n")
    expect((result.returncode, result.stdout, result.stderr[:8]), (2, "first\n", "line 2: "))

traces = run(host, "start\n", "--trace", "5").stderr
expect(("__QzApiShutdown(), completed." in traces, "Provider initialize" in traces), (True, False))

for example in sorted((pathlib.Path(__file__).parents[2] / "examples").glob("*.qz")):
    expect(play(host, "", str(example))[-1], OK)
