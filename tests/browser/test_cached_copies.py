"""Copies the browser keeps in its cache, asked for again as a reload asks for them (the tag
and the date of the copy held): a file put back to an older copy, and a file written again
at the same size within one second, each come anew; an unchanged file is the copy held."""

import os

import pages
from orvendale import Server, Share

FIFTH = 1736078400  # Sun, 05 Jan 2025 12:00:00 GMT

# A fetch that validates the copy the browser holds, whatever its age, as a reload does.
REVALIDATE = """async (url) => {
    const response = await fetch(url, {cache: "no-cache"});
    return {status: response.status, text: await response.text()};
}"""


def written(path, text, seconds, nanoseconds=0):
    with open(path, "w", encoding="ascii") as out:
        out.write(text)
    os.utime(path, ns=(seconds * 1_000_000_000 + nanoseconds,) * 2)


class CachedCopies(pages.BrowserTestCase):
    @classmethod
    def make_servers(cls):
        cls.server = Server([Share("/", "pub")])
        cls.folder = cls.server.folder("pub")
        return [cls.server]

    def fetched(self, name):
        answer = self.browser.call(REVALIDATE, f"/{name}")
        self.assertEqual(answer["status"], 200)
        return answer["text"]

    def test_the_browser_shows_what_the_file_holds_now(self):
        self.browser.navigate(f"http://127.0.0.1:{self.server.port}/")
        put_back = os.path.join(self.folder, "put back.txt")
        rewritten = os.path.join(self.folder, "rewritten.txt")
        written(put_back, "FRESH VERSION", FIFTH)
        written(rewritten, "first version", FIFTH, 100_000_000)
        self.assertEqual(self.fetched("put back.txt"), "FRESH VERSION")
        self.assertEqual(self.fetched("rewritten.txt"), "first version")
        self.assertEqual(self.fetched("put back.txt"), "FRESH VERSION")

        # An older copy put back with its own older date; the other written again at the
        # same size within the same second.
        written(put_back, "older version", FIFTH - 86400)
        written(rewritten, "other version", FIFTH, 600_000_000)
        self.assertEqual(self.fetched("put back.txt"), "older version")
        self.assertEqual(self.fetched("rewritten.txt"), "other version")


if __name__ == "__main__":
    pages.main()
