"""Names a Linux folder may hold but XML cannot carry as they are (an old Latin-1 name, a
control character, both) as the built program keeps them from one run to the next: the root
share and a share in such folders serve, an exclusion of such a folder refuses it from
outside (403) in the first run and again after a stop and a new start, and the store of sent
files and the history the program writes itself carry such a file's name exactly, so that the
next run counts on to the same file."""

import os
import re
import shutil
import subprocess
import sys
import unittest
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ElementTree
from xml.sax.saxutils import quoteattr

import orvendale
from orvendale import Server

# The names: not UTF-8, a control character, both.
ODD_NAMES = (b"caf\xe9", b"bell\x07", b"\xe9t\xe9\x01")
KINDS = ("sharePhysicalFolder", "shareVirtualFolder", "shareOther", "shareSound", "shareImage", "shareVideo")


def plain(name):
    """The name as XML can hold it: what the program writes in the usual attribute, U+FFFD in
    place of each byte that is not UTF-8 and of each control character."""
    text = name.decode("utf-8", "surrogateescape")
    return "".join("\ufffd" if ord(c) < 32 or 0xDC80 <= ord(c) <= 0xDCFF else c for c in text)


def name_attributes(attribute, name):
    """An attribute holding a name as the program writes it: the plain form, and beside it the
    exact bytes, percent-encoded."""
    exact = urllib.parse.quote(name, safe="/&*=?@")
    return f" {attribute}={quoteattr(plain(name))} {attribute}Bytes={quoteattr(exact)}"


def url_of(name):
    return urllib.parse.quote(name, safe="/")


def curl_status(port, path):
    """The status curl gets, or None when curl is not installed."""
    curl = shutil.which("curl")
    if curl is None:
        return None
    done = subprocess.run([curl, "--silent", "--output", "/dev/null", "--write-out", "%{http_code}",
                           "--max-time", str(orvendale.ANSWER_TIMEOUT), f"http://127.0.0.1:{port}{path}"],
                          capture_output=True, text=True, check=False)
    return int(done.stdout or 0)


def fetch(port, path):
    """Status and body as urllib, a client of Python's own library, gets them."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=orvendale.ANSWER_TIMEOUT) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.read()


class OddNamesServer(Server):
    """A program whose config.xml holds the root share, a share and the exclusions in folders
    of odd names, each written as the program's own writer writes such a name."""

    def __init__(self):
        super().__init__([])
        self.base = os.fsencode(self.root)
        self.root_folder = self.base + b"/root-" + ODD_NAMES[0] + b"\x01"
        self.share_folder = self.base + b"/share-" + ODD_NAMES[2]

    def lay_folders(self):
        os.makedirs(self.root_folder)
        os.makedirs(self.share_folder)
        self.write_bytes(self.root_folder + b"/hello.txt", b"hello from the root")
        self.write_bytes(self.share_folder + b"/in-share.txt", b"hello from the share")
        for name in ODD_NAMES:
            self.write_bytes(self.root_folder + b"/" + name + b"/secret.txt", b"secret " + name)
            self.write_bytes(self.root_folder + b"/open-" + name + b".txt", b"open " + name)

    @staticmethod
    def write_bytes(path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)

    def _config(self):
        kinds = "".join(f' {kind}="true"' for kind in KINDS)
        shares = (f'<SHARE serverPath="/"{name_attributes("localPath", self.root_folder)} users=""{kinds}/>'
                  f'<SHARE serverPath="/odd/"{name_attributes("localPath", self.share_folder)} users=""{kinds}/>')
        # An exclusion of a folder as a drop on the list makes it: its path and "/" in quotes.
        patterns = (b'"' + self.root_folder + b"/" + name + b'/"' for name in ODD_NAMES)
        exclusions = "".join(f"<EXCLUSION{name_attributes('path', pattern)}/>" for pattern in patterns)
        config = super()._config()
        config = config.replace("<SHARED></SHARED>", f"<SHARED>{shares}</SHARED>")
        return config.replace("<LOCAL_PATHS></LOCAL_PATHS>", f"<LOCAL_PATHS>{exclusions}</LOCAL_PATHS>")


def new_port(config, port):
    return re.sub(r"<LOCAL_PORT>\d+</LOCAL_PORT>", f"<LOCAL_PORT>{port}</LOCAL_PORT>", config)


class OddNames(unittest.TestCase):
    def setUp(self):
        self.server = OddNamesServer()
        self.server.lay_folders()
        self.addCleanup(self.server.clean)

    def stop(self):
        self.assertEqual(self.server.stop(), 0, self.server.output())

    def check_a_run(self):
        port = self.server.port
        self.assertEqual(fetch(port, "/hello.txt"), (200, b"hello from the root"), "the root share is its folder")
        self.assertEqual(fetch(port, "/odd/in-share.txt"), (200, b"hello from the share"))
        for name in ODD_NAMES:
            with self.subTest(name=name):
                status, body = fetch(port, "/" + url_of(name) + "/secret.txt")
                self.assertEqual(status, 403)
                self.assertNotIn(b"secret", body)
                self.assertEqual(fetch(port, "/" + url_of(name) + "/")[0], 403)
                self.assertIn(curl_status(port, "/" + url_of(name) + "/secret.txt"), (403, None))
                self.assertEqual(fetch(port, "/open-" + url_of(name) + ".txt"), (200, b"open " + name))

    def sent_files(self):
        """The FILE entries of uploaded.xml: path bytes and count."""
        root = ElementTree.parse(os.path.join(self.server.app, "uploaded.xml")).getroot()
        files = {}
        for entry in root.iter("FILE"):
            exact = entry.get("pathBytes")
            path = urllib.parse.unquote_to_bytes(exact) if exact is not None else entry.get("path").encode()
            self.assertNotIn(path, files)
            files[path] = entry.get("nbFinished")
        return files

    def history_texts(self):
        root = ElementTree.parse(os.path.join(self.server.app, "history.xml")).getroot()
        return [urllib.parse.unquote_to_bytes(event.get("textBytes")) if event.get("textBytes") is not None
                else event.get("text").encode() for event in root.iter("EVENT")]

    def test_the_names_hold_through_a_stop_and_a_new_start(self):
        if shutil.which("curl") is None:
            print("curl is not installed: only urllib asks", file=sys.stderr)
        self.server.start()
        self.check_a_run()
        self.stop()
        opened = {self.server.root_folder + b"/open-" + name + b".txt" for name in ODD_NAMES}
        opened |= {self.server.root_folder + b"/hello.txt", self.server.share_folder + b"/in-share.txt"}
        self.assertEqual(self.sent_files(), {path: "1" for path in opened})
        for path in opened:
            self.assertTrue(any(path in text for text in self.history_texts()), path)

        self.server.relaunch(new_port)
        self.check_a_run()
        self.stop()
        # Read back exactly, each file's count carries on: one entry each, not a second one.
        self.assertEqual(self.sent_files(), {path: "2" for path in opened})


if __name__ == "__main__":
    orvendale.main()
