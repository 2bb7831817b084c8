"""A warning reaches a real SMTP server as the provider wrote it. usage: smtp_test.py HOST..."""
import asyncio
import email
import email.policy
import sys

from aiosmtpd.smtp import SMTP

from hosts import UPDATE, expect, play

SCRIPT = f"""
volume Süd g1 1G
start
call smtp SmtpUserSetsmtpuser Servername=mail Username="Jörg \\"J\\" K" Useremail=storage@example.com
{UPDATE} VolumeId=Süd Iswarningnotificationenabled:bool=true CapmonRecepientAddress="a@example.com; b@example.com"
fill Süd 85
"""


class Inbox(list):
    async def handle_DATA(self, server, session, envelope):
        self.append(envelope)
        return "250 OK"


async def main():
    inbox = Inbox()
    server = await asyncio.get_running_loop().create_server(lambda: SMTP(inbox, hostname="test"), "127.0.0.1", 0)
    address = f"127.0.0.1:{server.sockets[0].getsockname()[1]}"
    printed = await asyncio.to_thread(play, sys.argv[1:], SCRIPT, "--smtp", address)
    expect("sendemail.success" in printed[-2], True)

    (envelope,) = inbox
    expect((envelope.mail_from, envelope.rcpt_tos), ("storage@example.com", ["a@example.com", "b@example.com"]))
    message = email.message_from_bytes(envelope.content, policy=email.policy.default)
    expect(message["From"].addresses[0].display_name, 'Jörg "J" K')
    expect(message["Subject"], "Warning threshold for Süd has been reached.")
    expect(message.get_body(["html"]).get_content(),
           "<HTML><BODY>Warning Threshold = 80 %.Current Volume usage level = 85 %.</HTML></BODY>")

    server.close()
    await server.wait_closed()
    printed = await asyncio.to_thread(play, sys.argv[1:], SCRIPT, "--smtp", address)
    expect("sendemail.failed" in printed[-2], True)


asyncio.run(main())
