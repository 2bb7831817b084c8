"""What the tests that run qzhost as a process share. A host is its command line, as a list."""
import subprocess

OK = "status 0x00000000"
UPDATE = "call capacity VolumeCapacityPolicyUpdatecapmonsettings"
GET = "call capacity VolumeCapacityPolicyGetCapmonSettings"


def run(host, script, *options, cwd=None):
    return subprocess.run([*host, *options], input=script, capture_output=True, encoding="utf-8", timeout=300,
                          cwd=cwd)


def play(host, script, *options, cwd=None):
    """Answers the printed lines of a script that must be understood and must leak nothing."""
    result = run(host, script, *options, cwd=cwd)
    expect((result.returncode, result.stderr), (0, ""))
    return result.stdout.splitlines()


def expect(actual, expected):
    if actual != expected:
        raise AssertionError(f"\n  expected {expected!r}\n  but got  {actual!r}")
