"""Shares nested in one another: the share whose folder holds a file most closely decides who
may see it, whichever share the request names. A public share of a folder inside a restricted
one is open through both server paths; a share for bob inside alice's admits bob, through its
own path and through hers, and not alice; alice's folder keeps asking for her login through
the public root share above it."""

import orvendale
from orvendale import Server, Share
from test_identification import basic

ALICE = (basic("alice:a-pw"),)
BOB = (basic("bob:b-pw"),)
NOBODY = ()


class NestedShares(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub"), Share("/members/", "pub/members", users="alice"),
                             Share("/open/", "pub/members/open"), Share("/inner/", "pub/members/inner", users="bob")],
                            users={"alice": "a-pw", "bob": "b-pw"})
        cls.server.write("pub/members/alice.txt", b"for alice")
        cls.server.write("pub/members/open/all.txt", b"for everybody")
        cls.server.write("pub/members/inner/bob.txt", b"for bob")
        cls.server.write("pub/members/open/.secret.txt", b"hidden")
        # Links in the public share: into alice's folder (outside the public share's folder,
        # inside the root share's), and to a hidden name of its own.
        cls.server.link("../alice.txt", "pub/members/open/to-alice.txt")
        cls.server.link(".secret.txt", "pub/members/open/visible.txt")
        # A link of the root share into alice's folder.
        cls.server.link("members/alice.txt", "pub/alice-link.txt")
        return [cls.server]

    def test_each_file_is_served_as_its_closest_share_says_through_every_path(self):
        # url, the statuses for nobody, alice and bob.
        rows = [
            ("/open/all.txt", 200, 200, 200),
            ("/members/open/all.txt", 200, 200, 200),
            ("/open/", 200, 200, 200),
            ("/members/alice.txt", 401, 200, 401),
            ("/members/", 401, 200, 401),
            ("/members/missing.txt", 401, 404, 401),
            ("/inner/bob.txt", 401, 401, 200),
            ("/members/inner/bob.txt", 401, 401, 200),
            ("/members/inner/", 401, 401, 200),
            # A link is served as what it leads to says, or refused where it leads out of the
            # share named, without asking for a login that would only lead to a 404.
            ("/alice-link.txt", 401, 200, 401),
            ("/open/to-alice.txt", 404, 404, 404),
            ("/open/visible.txt", 404, 404, 404),
        ]
        for url, *statuses in rows:
            for credentials, status in zip((NOBODY, ALICE, BOB), statuses):
                with self.subTest(url=url, who=credentials[0][1] if credentials else "nobody"):
                    answer = self.server.get(url, credentials)
                    self.assertStatus(answer, status)
                    if status != 200:
                        for secret in (b"for alice", b"for bob"):
                            self.assertNotIn(secret, answer.body)
        self.assertEqual(self.server.get("/members/open/all.txt").body, b"for everybody")
        self.assertEqual(self.server.get("/alice-link.txt", ALICE).body, b"for alice")

    def test_a_page_lists_no_link_to_what_its_client_may_not_see(self):
        """The public share's page leaves out the link into alice's folder and the link to a
        hidden name; the public root share's page leaves out its link to alice's file, which is
        served to her at its own URL."""
        for url in ("/open/", "/members/open/"):
            with self.subTest(url=url):
                page = self.server.get(url + "?sortby_other=name").body
                self.assertIn(b"all.txt", page)
                for name in (b"to-alice.txt", b"visible.txt", b"secret"):
                    self.assertNotIn(name, page)
        self.assertNotIn(b"alice-link.txt", self.server.get("/?sortby_other=name").body)
        self.assertEqual(self.server.get("/members/inner/bob.txt", BOB).body, b"for bob")


if __name__ == "__main__":
    orvendale.main()
