"""What an anonymous or hostile client must never get, as it would try from outside: files of
a restricted share reached through the open root share, the difference between "there" and
"not there" under a restricted share, the password in a cookie, hidden files, a password
that holds ":", two hosts in one head, failures that stay in the table for the run, and a
broken picture decoded again for every request."""

import base64
import os
import re
import stat
import time

import orvendale
from orvendale import Server, Share, parse_answer
from test_thumbnails import bitmap_size, png

SECRET = b"SECRET-OF-THE-PRIVATE-SHARE"
MEMBERS_TEXT = b"for members only"
OPEN_TEXT = b"open to all"
KEY = b"-----BEGIN OPENSSH PRIVATE KEY-----"


def basic(text):
    return ("Authorization", "Basic " + base64.b64encode(text.encode("latin-1")).decode("ascii"))


AMY = basic("amy:secret")


class Restricted(orvendale.ServerTestCase):
    """A root share over a folder that holds "private/", shared on its own as "/private/"
    for amy alone; a members' share elsewhere; Basic identification."""

    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub"), Share("/private/", "pub/private", users="amy"),
                             Share("/members/", "members", users="amy")],
                            users={"amy": "secret", "bob": "pw"},
                            protocol={"IDENTIFICATION_METHOD": "1", "MAX_IDENTIFICATION_ERROR": "-1",
                                      "ENABLE_COMPRESSION": "false"},
                            html={"ALLOW_MINIATURES": "true", "VIEW_HIDDEN_DISK_ITEMS": "false"})
        server = cls.server
        server.write("pub/open.txt", OPEN_TEXT)
        server.write("pub/private/secret.txt", SECRET)
        server.write("pub/private/pic.png", png(64, 48))
        server.write("pub/private/song.mp3", SECRET)
        server.folder("pub/private/sub")
        server.link(os.path.join(server.root, "pub/private/secret.txt"), "pub/link.txt")
        server.write("members/m.txt", MEMBERS_TEXT)
        server.folder("members/sub")
        server.write("pub/.ssh/id_rsa", KEY)
        server.write("pub/.hidden.png", png(20, 20))
        server.write("pub/.songs/s.mp3", KEY)
        server.link(os.path.join(server.root, "pub/.ssh"), "pub/keys")
        return [cls.server]

    def get(self, url, *headers, source="127.0.0.1", method="GET"):
        return self.server.get(url, headers, source=source, method=method)

    def assertChallenged(self, answer):
        self.assertStatus(answer, 401)
        self.assertTrue(answer.header("WWW-Authenticate").startswith("Basic realm="), answer.raw[:300])
        for withheld in (SECRET, MEMBERS_TEXT, b"secret.txt", b"pic.png", b"song.mp3", b"m.txt"):
            self.assertNotIn(withheld, answer.raw)

    # A folder shared for amy alone asks for her login on every route that reaches it through
    # the open root share (its files, listing, thumbnails, playlists, a link to a file of it)
    # and serves nothing of it without that login.
    def test_the_private_folder_is_restricted_through_the_root_share_on_every_route(self):
        urls = ("/private/secret.txt", "/private/", "/private", "/private/?section.xml=other",
                "/private/?item.xml=secret.txt", "/?item.xml=private", "/private/?miniature=pic.png",
                "/private/?folder.pls", "/private/?artist:x.pls", "/private/sub/", "/link.txt",
                "/private/%73ecret.txt")
        for url in urls:
            with self.subTest(url=url):
                self.assertChallenged(self.get(url))
                self.assertChallenged(self.get(url, basic("bob:pw")))
        # An audio player, which gets a playlist for any folder, is asked too.
        self.assertChallenged(self.get("/private/", ("User-Agent", "VLC/3.0")))
        self.assertChallenged(self.get("/private/secret.txt", method="HEAD"))
        # With amy's login everything is there.
        answer = self.get("/private/secret.txt", AMY)
        self.assertStatus(answer, 200)
        self.assertEqual(answer.body, SECRET)
        self.assertEqual(self.get("/link.txt", AMY).body, SECRET)
        self.assertStatus(self.get("/private/", AMY), 200, "<name>secret.txt</name>")
        self.assertEqual(bitmap_size(self.get("/private/?miniature=pic.png", AMY).body), (64, 48))
        self.assertIn(b"/private/song.mp3", self.get("/private/?folder.pls", AMY).body)
        # The rest of the root share stays open.
        self.assertEqual(self.get("/open.txt").body, OPEN_TEXT)
        self.assertStatus(self.get("/"), 200, "<name>open.txt</name>")

    # Without a login, a name that is not there gets the same 401 as one that is: the answer
    # tells nothing of what the restricted share holds.
    def test_a_restricted_share_answers_the_same_whether_something_is_there_or_not(self):
        pairs = (("/members/m.txt", "/members/nothing.txt"), ("/members/sub/", "/members/nothing/"),
                 ("/members/sub", "/members/nothing"), ("/members/?miniature=m.txt", "/members/?miniature=no.png"),
                 ("/members/?item.xml=m.txt", "/members/?item.xml=nothing"),
                 ("/members/sub/?section.xml=sound", "/members/nothing/?section.xml=sound"),
                 ("/members/sub/?folder.pls", "/members/nothing/?folder.pls"),
                 ("/private/secret.txt", "/private/nothing.txt"), ("/private/sub/", "/private/nothing/"))
        for there, absent in pairs:
            with self.subTest(there=there, absent=absent):
                first, second = self.get(there), self.get(absent)
                self.assertChallenged(first)
                self.assertChallenged(second)
                self.assertEqual((first.status, first.body), (second.status, second.body))
        # Identified, what is not there is 404.
        self.assertStatus(self.get("/members/nothing.txt", AMY), 404)
        self.assertStatus(self.get("/private/nothing.txt", AMY), 404)

    # With hidden items not shown, a hidden file or folder is not found on any route (404):
    # /.ssh/id_rsa is never served, nor its folder listed, nor reached through a link to it.
    def test_hidden_names_are_not_found_on_any_route(self):
        urls = ("/.ssh/id_rsa", "/.ssh/", "/.ssh", "/.ssh/?section.xml=other", "/?item.xml=.ssh",
                "/.ssh/?item.xml=id_rsa", "/?miniature=.hidden.png", "/.hidden.png", "/.songs/?folder.pls",
                "/.songs/s.mp3", "/keys/id_rsa", "/keys/", "/%2essh/id_rsa", "/.ssh%2fid_rsa")
        for url in urls:
            with self.subTest(url=url):
                answer = self.get(url)
                self.assertStatus(answer, 404)
                self.assertNotIn(KEY, answer.raw)
                self.assertNotIn(b"id_rsa", answer.body)
        self.assertNotIn(b".ssh", self.get("/").body)

    # The password is everything after the first ":", so "amy:x:secret" does not log in.
    def test_the_password_is_everything_after_the_first_colon(self):
        self.assertChallenged(self.get("/members/m.txt", basic("amy:x:secret")))
        self.assertChallenged(self.get("/members/m.txt", basic("amy::secret")))
        self.assertEqual(self.get("/members/m.txt", AMY).body, MEMBERS_TEXT)

    # A head with two Host lines is refused whole: neither host counts and nothing is served.
    def test_two_host_headers_get_400(self):
        data = (b"GET /open.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n")
        answer = parse_answer(self.server.exchange(data))
        self.assertStatus(answer, 400)
        self.assertNotIn(OPEN_TEXT, answer.raw)
        data = (b"GET /open.txt HTTP/1.1\r\nhost: a\r\nUser-Agent: x\r\nHOST: a\r\n\r\n")
        self.assertStatus(parse_answer(self.server.exchange(data)), 400)
        self.assertEqual(parse_answer(self.server.exchange(b"GET /open.txt HTTP/1.1\r\nHost: a\r\n\r\n")).body,
                         OPEN_TEXT)


class ColonPassword(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub", users="cole")], users={"cole": "a:b"},
                            protocol={"IDENTIFICATION_METHOD": "1"})
        cls.server.write("pub/c.txt", MEMBERS_TEXT)
        return [cls.server]

    def test_a_password_holding_a_colon_logs_in(self):
        answer = self.server.get("/c.txt", (basic("cole:a:b"),))
        self.assertStatus(answer, 200)
        self.assertEqual(answer.body, MEMBERS_TEXT)
        self.assertStatus(self.server.get("/c.txt", (basic("cole:b"),), source="127.0.0.9"), 401)


class LoginCookies(orvendale.ServerTestCase):
    """The login cookies hold no password, not even in Base64: the cookie "password" holds a
    keyed hash, and both cookies are HttpOnly (no script of the page reads them) and
    SameSite=Lax (other sites do not send them along)."""

    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub"), Share("/members/", "members", users="amy"), Share("/app/", "app")],
                            users={"amy": "secret"}, protocol={"IDENTIFICATION_METHOD": "2"})
        cls.server.write("members/m.txt", MEMBERS_TEXT)
        return [cls.server]

    def login(self, remember=True):
        body = b"user=amy&password=secret" + (b"&savepwd=on" if remember else b"")
        return self.server.get("/members/m.txt", (("Content-Type", "application/x-www-form-urlencoded"),),
                               method="POST", body=body)

    def with_cookie(self, cookie, source="127.0.0.1"):
        return self.server.get("/members/m.txt", (("Cookie", cookie),), source=source)

    def test_the_cookies_hold_no_password_and_outlive_a_restart_but_not_a_new_password(self):
        for remember in (True, False):
            with self.subTest(remember=remember):
                answer = self.login(remember)
                self.assertEqual(answer.body, MEMBERS_TEXT)
                cookies = answer.all("Set-Cookie")
                self.assertEqual(len(cookies), 2, cookies)
                for cookie in cookies:
                    self.assertTrue(cookie.endswith("; HttpOnly; SameSite=Lax"), cookie)
                    self.assertEqual("; expires=" in cookie, remember, cookie)
                self.assertTrue(cookies[0].startswith("user=amy;"), cookies)
                value = cookies[1].split(";", 1)[0]
                self.assertRegex(value, r"^password=[0-9a-f]{64}$")
                for leak in (b"secret", base64.b64encode(b"secret"), b"c2VjcmV0"):
                    self.assertNotIn(leak, answer.raw)
        value = cookies[1].split(";", 1)[0]
        self.assertEqual(self.with_cookie("user=amy; " + value).body, MEMBERS_TEXT)
        # A cookie holding the password itself, plain or in Base64, opens nothing; nor does a
        # changed hash.
        self.assertStatus(self.with_cookie("user=amy; password=c2VjcmV0", "127.0.0.21"), 401)
        self.assertStatus(self.with_cookie("user=amy; password=secret", "127.0.0.22"), 401)
        forged = value[:-1] + ("0" if value[-1] != "0" else "1")
        self.assertStatus(self.with_cookie("user=amy; " + forged, "127.0.0.23"), 401)

        # The key is the application's own, private, and no share serves it.
        key = os.path.join(self.server.app, "login.key")
        self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o600)
        self.assertStatus(self.server.get("/app/login.key"), 404)
        self.assertStatus(self.server.get("/app/config.xml"), 404)

        self.server.restart()
        self.assertEqual(self.with_cookie("user=amy; " + value).body, MEMBERS_TEXT)
        # The form login works after the restart too.
        self.assertEqual(self.login().body, MEMBERS_TEXT)

        self.server.users["amy"] = "changed"
        self.server.restart()
        self.assertStatus(self.with_cookie("user=amy; " + value, "127.0.0.24"), 401)
        answer = self.server.get("/members/m.txt", (("Content-Type", "application/x-www-form-urlencoded"),),
                                 method="POST", body=b"user=amy&password=changed")
        self.assertEqual(answer.body, MEMBERS_TEXT)


class ApplicationFolderListing(orvendale.ServerTestCase):
    """A share over the application folder, or over a folder above it, neither serves the
    program's own files nor lists them on its pages."""

    OWN = ("config.xml", "config.xml.previous", "login.key", "uploaded.xml", "history.xml", "cache", "orvendale.lock")

    @classmethod
    def make_servers(cls):
        def stores(app):
            for name in ("config.xml.previous", "uploaded.xml", "history.xml", "cache/cache.xml"):
                path = os.path.join(app, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write("<?xml version=\"1.0\"?><X/>")
            with open(os.path.join(app, "notes.txt"), "w", encoding="utf-8") as out:
                out.write("mine")
            with open(os.path.join(app, "login.key"), "wb") as out:
                out.write(os.urandom(32))

        cls.server = Server([Share("/", "pub"), Share("/app/", "app")], prepare=stores)
        cls.server.shares.append(Share("/all/", cls.server.root))
        cls.server.write("pub/config.xml", "the user's own")
        return [cls.server]

    def names(self, url):
        answer = self.server.get(url)
        self.assertStatus(answer, 200)
        return set(re.findall(r"<name>([^<]*)</name>", answer.text()))

    def test_the_pages_list_none_of_the_programs_own_files(self):
        for url in ("/app/", "/all/app/"):
            with self.subTest(url=url):
                names = self.names(url)
                self.assertTrue({"orvendale", "notes.txt", "lang/", "resources/"} <= names, names)
                self.assertEqual(names & {name for own in self.OWN for name in (own, own + "/")}, set())
                for own in self.OWN:
                    self.assertIn(self.server.get(url + own).status, (403, 404), own)
                self.assertStatus(self.server.get(url + "notes.txt"), 200)
        self.assertIn("app/", self.names("/all/"))
        self.assertIn("config.xml", self.names("/"))


class ForgottenFailures(orvendale.ServerTestCase):
    """Failures older than a ban's length are forgotten: the count of an address goes down, so
    a third failure long after two others does not ban it."""

    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub", users="amy")], users={"amy": "secret"},
                            protocol={"IDENTIFICATION_METHOD": "1", "MAX_IDENTIFICATION_ERROR": "3",
                                      "BAN_DURATION": "2"})
        cls.server.write("pub/a.txt", OPEN_TEXT)
        return [cls.server]

    def test_failures_older_than_the_ban_duration_no_longer_count(self):
        address = "127.0.0.77"
        wrong = basic("amy:wrong")
        for _ in range(2):
            self.assertStatus(self.server.get("/a.txt", (wrong,), source=address), 401)
        # The passing of the time is the attack: two failures, then a pause longer than a ban.
        time.sleep(3)
        self.assertStatus(self.server.get("/a.txt", (wrong,), source=address), 401)
        self.assertStatus(self.server.get("/a.txt", (wrong,), source=address), 401)
        # Failures close together still ban.
        answer = self.server.get("/a.txt", (wrong,), source=address)
        self.assertStatus(answer, 403, "Too many identification errors : IP banned for 2 seconds")


class BrokenPictures(orvendale.ServerTestCase):
    """A picture whose thumbnail failed is not decoded again while it is unchanged.
    Shown by putting a good picture in its place with the same size and time (the same
    entity tag): the server still answers with the icon, without decoding; once the time
    changes it makes the thumbnail. A broken picture costs one decoding, not one per request."""

    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")], html={"ALLOW_MINIATURES": "true"})
        cls.server.folder("pub")
        return [cls.server]

    def test_a_failed_thumbnail_is_remembered_until_the_picture_changes(self):
        good = png(64, 48)
        # A PNG that claims 8000 x 8000 and holds a cut-off stream, as long as the good one.
        broken = png(8000, 8000, claimed=(8000, 8000))
        broken += b"\x00\x00\x10\x00IDAT" + b"\x78\x9c" + b"\x01" * (len(good) - len(broken) - 10)
        self.assertEqual(len(broken), len(good))
        path = self.server.write("pub/cut.png", broken)
        moment = int(time.time()) - 100
        os.utime(path, (moment, moment))

        first = self.server.get("/?miniature=cut.png")
        self.assertStatus(first, 200)
        self.assertIsNone(bitmap_size(first.body))
        self.assertEqual(self.server.get("/?miniature=cut.png").body, first.body)

        with open(path, "wb") as out:
            out.write(good)
        os.utime(path, (moment, moment))
        self.assertEqual(self.server.get("/?miniature=cut.png").body, first.body)

        os.utime(path, (moment + 10, moment + 10))
        self.assertEqual(bitmap_size(self.server.get("/?miniature=cut.png").body), (64, 48))


if __name__ == "__main__":
    orvendale.main()
