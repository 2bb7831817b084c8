"""Kills the host at 200 moments of a stream of updates. usage: kill_test.py HOST...

Each new host must find both files whole, with every update that was answered 0 in them.
"""
import concurrent.futures
import pathlib
import random
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree

from hosts import GET, OK, UPDATE, expect

CHAINS = 4
KILLS_PER_CHAIN = 50
VOLUMES = 3
SLOTS = VOLUMES + 1  # each volume's growth size, and the SMTP port
AHEAD = 40  # updates that wait in the pipe, so that the host is never idle


def update(number):
    slot = number % SLOTS
    if slot == VOLUMES:
        return f"call smtp SmtpUserSetsmtpuser PortNumber:u32={number}\n"
    return f"{UPDATE} VolumeId=V{slot} Isautogrowcall:bool=true GrowthSize:u64={number}\n"


class Host:
    def __init__(self, folder):
        self.process = subprocess.Popen([*sys.argv[1:], "--state", folder], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, encoding="utf-8")
        self.ask("".join(f"volume V{slot} g{slot} 1G\n" for slot in range(VOLUMES)) + "start\n")

    def send(self, script):
        self.process.stdin.write(script)
        self.process.stdin.flush()

    def ask(self, script):
        self.send(script + "echo end\n")
        lines = []
        while (line := self.process.stdout.readline()) != "end\n":
            expect(bool(line), True)
            lines.append(line.strip())
        return lines

    def values(self):
        lines = self.ask("".join(f"{GET} VolumeId=V{slot}\n" for slot in range(VOLUMES)) + "show smtp\n")
        return [int(line.split("=")[1]) for line in lines if line.startswith(("out GrowthSize=", "prop PortNumber="))]

    def kill(self):
        """Answers what it printed before it died."""
        self.process.kill()
        rest = self.process.stdout.read().splitlines()
        self.process.communicate()
        return rest


def chain(seed):
    """Answers how many kills came in the middle of a save."""
    chance = random.Random(seed)
    interrupted = 0
    with tempfile.TemporaryDirectory() as folder:
        host = Host(folder)
        expect(host.ask("".join(update(number) for number in range(SLOTS))), [OK] * SLOTS)
        for _ in range(KILLS_PER_CHAIN):
            stored = host.values()
            numbers = range(max(stored) + 1, max(stored) + 1 + AHEAD)
            host.send("".join(update(number) for number in numbers))
            answers = [host.process.stdout.readline().strip() for _ in range(chance.randrange(1, 6))]
            time.sleep(chance.random() * 0.003)
            answers += host.kill()
            expect(set(answers), {OK})

            for name in ("QzSysPolicies.xml", "QzVolPolicies.xml"):
                xml.etree.ElementTree.parse(pathlib.Path(folder, name))
            interrupted += any(pathlib.Path(folder).glob("*.tmp"))
            # The update that was under way may have landed without its answer.
            possible = []
            for landed in (len(answers), len(answers) + 1):
                for number in numbers[:landed]:
                    stored[number % SLOTS] = number
                possible.append(list(stored))
            host = Host(folder)
            values = host.values()
            expect(values, values if values in possible else possible)
        host.kill()
        expect(list(pathlib.Path(folder).glob("*.damaged*")), [])
    return interrupted


with concurrent.futures.ThreadPoolExecutor(CHAINS) as pool:
    print(f"{CHAINS * KILLS_PER_CHAIN} kills, {sum(pool.map(chain, range(CHAINS)))} of which found a temporary file")
