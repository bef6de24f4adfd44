"""A real SMTP server in the node, and its account as the mail settings service stores it."""

import email
import email.policy

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

PASSWORD = "s3cret-word"
STORED = {
    "organization": "North",
    "provider": "localhost",
    "port": 587,
    "emailsender": "tv@north.example",
    "namesender": "North TV",
    "user": "login@north.example",
    "password": PASSWORD,
}


class MailServer:
    """Takes mail after STARTTLS and a login, and quotes a wrong password as it refuses it."""

    def __init__(self, context):
        self.logins = []
        self.mails = []
        options = {"tls_context": context, "auth_required": True, "authenticator": self._authenticate}
        Controller(self, hostname="127.0.0.1", port=587, ready_timeout=30, **options).start()

    def _authenticate(self, server, session, envelope, mechanism, login):
        self.logins.append(login)
        if login.password.decode() == PASSWORD:
            return AuthResult(success=True)
        return AuthResult(success=False, handled=False, message=f"535 {login.password.decode()} is wrong")

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        self.mails.append((envelope.mail_from, envelope.rcpt_tos, message))
        return "250 OK"
