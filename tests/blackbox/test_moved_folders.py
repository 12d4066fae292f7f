"""Folders of shares moved, renamed or replaced while the program runs: every answer comes
from the folder the share's path names now. After `mv music music-old; mkdir music`, nothing
of music-old is served any more (not even what is written into it later), the files of the
new folder are; the same for the root share, a restricted share, a share reached through a
link that is pointed elsewhere, thumbnails, single items, playlists and the resources
folder. A share whose folder is moved away and not replaced answers as a share whose folder
never existed."""

import os
import shutil

import orvendale
from orvendale import Server, Share
from test_identification import basic
from test_playlists import mp3_bytes
from test_thumbnails import bitmap_size, png

LOGIN = "amy"
PASSWORD = "pw"
AMY = (basic(f"{LOGIN}:{PASSWORD}"),)


class MovedFolders(orvendale.ServerTestCase):
    @classmethod
    def make_servers(cls):
        server = Server([Share("/", "pub"), Share("/music/", "music"), Share("/tunes/", "tunes"), Share("/members/", "members", users=LOGIN),
                         Share("/linked/", "linked"), Share("/pics/", "pics"), Share("/removed/", "removed"),
                         Share("/never/", "never")],
                        users={LOGIN: PASSWORD}, html={"ALLOW_MINIATURES": "true", "MINATURE_DIMENSION": "96"})
        for folder in ("pub", "music", "members", "removed"):
            server.write(f"{folder}/old-only.txt", b"OLD " + folder.encode())
            server.write(f"{folder}/both.txt", b"OLD " + folder.encode())
        server.write("tunes/old-only.mp3", mp3_bytes("Old Song", "Old Band", "Old Album"))
        server.write("tunes/old-sub/inside.mp3", mp3_bytes("Old Inside", "Old Band", "Old Album"))
        server.write("linked-a/old-only.txt", b"OLD linked")
        server.write("linked-a/both.txt", b"OLD linked")
        server.link(os.path.join(server.root, "linked-a"), "linked")
        server.write("pics/old-only.png", png(120, 90))
        server.write("pics/both.png", png(120, 90))
        cls.server = server
        return [server]

    def path(self, name):
        return os.path.join(self.server.root, name)

    def replace(self, folder):
        """mv folder folder-old; mkdir folder."""
        os.rename(self.path(folder), self.path(folder + "-old"))
        os.mkdir(self.path(folder))

    def assertServedFromNewFolder(self, url, folder, headers=()):
        """Asks for the share's files once, so that whatever the program keeps is kept, then
        replaces the folder and sees only the new one."""
        self.assertEqual(self.server.get(url + "both.txt", headers).body, b"OLD " + folder.encode())
        self.assertStatus(self.server.get(url + "old-only.txt", headers), 200)
        self.assertStatus(self.server.get(url, headers), 200)
        self.replace(folder)
        self.server.write(f"{folder}/both.txt", b"NEW " + folder.encode())
        self.server.write(f"{folder}/new-only.txt", b"NEW " + folder.encode())
        self.server.write(f"{folder}-old/later.txt", b"OLD later")
        for name in ("old-only.txt", "later.txt"):
            with self.subTest(name=name):
                answer = self.server.get(url + name, headers)
                self.assertStatus(answer, 404)
                self.assertNotIn(b"OLD", answer.body)
        self.assertEqual(self.server.get(url + "both.txt", headers).body, b"NEW " + folder.encode())
        self.assertEqual(self.server.get(url + "new-only.txt", headers).body, b"NEW " + folder.encode())
        self.assertStatus(self.server.get(url + "?item.xml=old-only.txt", headers), 404)
        single = self.server.get(url + "?item.xml=new-only.txt", headers)
        self.assertStatus(single, 200)
        self.assertIn(b"<name>new-only.txt</name>", single.body)
        page = self.server.get(url, headers)
        self.assertStatus(page, 200)
        self.assertIn(b"new-only.txt", page.body)
        self.assertNotIn(b"old-only.txt", page.body)

    def test_the_root_share(self):
        self.assertServedFromNewFolder("/", "pub")

    def test_a_named_share(self):
        self.assertServedFromNewFolder("/music/", "music")

    def test_a_restricted_share(self):
        self.assertServedFromNewFolder("/members/", "members", AMY)
        # The new folder is as restricted as the old one was.
        self.assertStatus(self.server.get("/members/new-only.txt"), 401)

    def test_a_share_reached_through_a_link_pointed_elsewhere(self):
        self.assertEqual(self.server.get("/linked/both.txt").body, b"OLD linked")
        self.server.write("linked-b/both.txt", b"NEW linked")
        os.unlink(self.path("linked"))
        self.server.link(self.path("linked-b"), "linked")
        self.assertStatus(self.server.get("/linked/old-only.txt"), 404)
        self.assertEqual(self.server.get("/linked/both.txt").body, b"NEW linked")

    def test_a_playlist(self):
        self.assertIn(b"old-only.mp3", self.server.get("/tunes/?folder.pls").body)
        self.replace("tunes")
        self.server.write("tunes/new.mp3", mp3_bytes("New Song", "New Band", "New Album"))
        playlist = self.server.get("/tunes/?folder.pls")
        self.assertStatus(playlist, 200)
        self.assertIn(b"/tunes/new.mp3", playlist.body)
        self.assertNotIn(b"old", playlist.body)
        self.assertStatus(self.server.get("/tunes/old-sub/?folder.pls"), 404)

    def test_thumbnails(self):
        self.assertEqual(bitmap_size(self.server.get("/pics/?miniature=both.png").body), (96, 72))
        self.assertEqual(bitmap_size(self.server.get("/pics/?miniature=old-only.png").body), (96, 72))
        self.replace("pics")
        self.server.write("pics/both.png", png(90, 120))
        self.server.write("pics/new-only.png", png(90, 120))
        answer = self.server.get("/pics/?miniature=old-only.png")
        self.assertStatus(answer, 404)
        self.assertNotIn(b"BM", answer.body[:2])
        self.assertEqual(bitmap_size(self.server.get("/pics/?miniature=both.png").body), (72, 96))
        self.assertEqual(bitmap_size(self.server.get("/pics/?miniature=new-only.png").body), (72, 96))

    def test_a_share_whose_folder_is_moved_away_answers_as_one_that_never_existed(self):
        self.assertStatus(self.server.get("/removed/old-only.txt"), 200)
        self.assertStatus(self.server.get("/removed/"), 200)
        os.rename(self.path("removed"), self.path("removed-away"))
        for name in ("old-only.txt", "", "?item.xml=old-only.txt", "?folder.pls", "?miniature=old-only.txt"):
            with self.subTest(name=name):
                moved = self.server.get("/removed/" + name)
                never = self.server.get("/never/" + name)
                self.assertEqual(moved.status, never.status, moved.raw[:300])
                self.assertNotIn(b"OLD", moved.body)
                self.assertEqual(moved.body.replace(b"removed", b"never"), never.body)

    def test_the_resources_folder(self):
        resources = os.path.join(self.server.app, "resources")
        kept = self.server.get("/?res=classic.css")
        self.assertStatus(kept, 200)
        os.rename(resources, resources + "-old")
        shutil.copytree(resources + "-old", resources)
        with open(os.path.join(resources, "classic.css"), "wb") as out:
            out.write(b"/* new */")
        with open(os.path.join(resources + "-old", "later.css"), "wb") as out:
            out.write(b"/* OLD later */")
        self.assertEqual(self.server.get("/?res=classic.css").body, b"/* new */")
        self.assertNotIn(b"OLD later", self.server.get("/?res=later.css").body)


class MovedAndLinkedFolders(orvendale.ServerTestCase):
    """A share's folder, or one above it, moved while the program runs and a link put where it
    was: the share's path names the same folder still, so every answer is what it was (its
    pages, its sub-folders' pages, its files, its single items), and what lies outside the
    folder stays refused. A restricted share's folder inside the root share's keeps its
    restriction when it is moved so, or when the root share's folder is."""

    @classmethod
    def make_servers(cls):
        server = Server([Share("/", "pub"), Share("/music/", "music"), Share("/deep/", "above/deep"),
                         Share("/closed/", "pub/closed", users=LOGIN), Share("/members/", "pub/members", users=LOGIN),
                         Share("/linked/", "linked")],
                        users={LOGIN: PASSWORD})
        server.write("first/sub/a.txt", b"first")
        server.link(os.path.join(server.root, "first/sub/a.txt"), "first/favourite.txt")
        server.link(os.path.join(server.root, "first"), "linked")
        for folder in ("closed", "members"):
            server.write(f"pub/{folder}/secret.txt", b"SECRET")
        for folder in ("pub", "music", "above/deep"):
            server.write(f"{folder}/top.txt", b"top of " + folder.encode())
            server.write(f"{folder}/sub/inner.txt", b"inner of " + folder.encode())
            server.link(os.path.join(server.root, "outside.txt"), f"{folder}/out.txt")
            server.link(os.path.join(server.root, "outside"), f"{folder}/out")
        server.write("outside.txt", b"OUTSIDE")
        server.write("outside/secret.txt", b"OUTSIDE")
        cls.server = server
        return [server]

    def move_and_link(self, folder):
        """mv folder folder-moved; ln -s folder-moved folder."""
        path = os.path.join(self.server.root, folder)
        os.rename(path, path + "-moved")
        os.symlink(os.path.basename(path) + "-moved", path)

    def assertServedAsBefore(self, url, folder, moved):
        """Asks for the share's pages and files once, so that whatever the program keeps is
        kept, moves the folder (or the one above it) and asks again."""
        def ask():
            page = self.server.get(url)
            self.assertStatus(page, 200)
            self.assertIn(b"top.txt", page.body)
            self.assertIn(b"sub", page.body)
            sub = self.server.get(url + "sub/")
            self.assertStatus(sub, 200)
            self.assertIn(b"inner.txt", sub.body)
            self.assertEqual(self.server.get(url + "top.txt").body, b"top of " + folder.encode())
            self.assertEqual(self.server.get(url + "sub/inner.txt").body, b"inner of " + folder.encode())
            single = self.server.get(url + "sub/?item.xml=inner.txt")
            self.assertStatus(single, 200)
            self.assertIn(b"<name>inner.txt</name>", single.body)
            for outside in ("out.txt", "out/", "out/secret.txt"):
                with self.subTest(outside=outside):
                    answer = self.server.get(url + outside)
                    self.assertStatus(answer, 404)
                    self.assertNotIn(b"OUTSIDE", answer.body)

        ask()
        self.move_and_link(moved)
        ask()
        self.server.write(f"{folder}/later.txt", b"later")
        self.assertEqual(self.server.get(url + "later.txt").body, b"later")
        self.assertIn(b"later.txt", self.server.get(url).body)

    def assertRestricted(self, url):
        self.assertStatus(self.server.get(url), 401)
        self.assertEqual(self.server.get(url, AMY).body, b"SECRET")

    def test_the_root_share(self):
        self.assertServedAsBefore("/", "pub", "pub")
        self.assertRestricted("/members/secret.txt")

    def test_the_old_place_of_a_folder_moved_behind_its_link(self):
        """The share's link pointed at its folder's new place and another folder made at the
        old one: a link inside the share that leads to the old place leads outside it."""
        self.assertEqual(self.server.get("/linked/favourite.txt").body, b"first")
        self.assertStatus(self.server.get("/linked/sub/"), 200)
        os.rename(os.path.join(self.server.root, "first"), os.path.join(self.server.root, "second"))
        os.unlink(os.path.join(self.server.root, "linked"))
        self.server.link(os.path.join(self.server.root, "second"), "linked")
        self.server.write("first/sub/a.txt", b"OUTSIDE")
        answer = self.server.get("/linked/favourite.txt")
        self.assertStatus(answer, 404)
        self.assertNotIn(b"OUTSIDE", answer.body)
        self.assertEqual(self.server.get("/linked/sub/a.txt").body, b"first")
        self.assertStatus(self.server.get("/linked/sub/"), 200)

    def test_a_restricted_share_inside_the_root_share(self):
        self.assertRestricted("/closed/secret.txt")
        self.assertRestricted("/closed/secret.txt")
        self.move_and_link("pub/closed")
        for url in ("/closed/secret.txt", "/closed-moved/secret.txt", "/closed/secret.txt"):
            with self.subTest(url=url):
                self.assertRestricted(url)

    def test_a_named_share(self):
        self.assertServedAsBefore("/music/", "music", "music")

    def test_a_share_whose_parent_folder_is_moved(self):
        self.assertServedAsBefore("/deep/", "above/deep", "above")


class RestrictedFolderMovedBehindALink(orvendale.ServerTestCase):
    """A restricted share's folder inside the open root share, moved while the program runs
    with a link put on its way: its files ask for its account through every URL that reaches
    them, the new place's and the link's, whether the link is put in the place of a folder
    above it or is the one its path was given through and is pointed at its new place."""

    @classmethod
    def make_servers(cls):
        server = Server([Share("/", "pub"), Share("/private/", "pub/area/private", users=LOGIN),
                         Share("/gateway/", "pub/gate", users=LOGIN)],
                        users={LOGIN: PASSWORD})
        server.write("pub/area/private/secret.txt", b"SECRET")
        server.write("pub/gated/secret.txt", b"SECRET")
        server.link("gated", "pub/gate")
        cls.server = server
        return [server]

    def path(self, name):
        return os.path.join(self.server.root, name)

    def assertRestricted(self, *urls):
        for url in urls:
            with self.subTest(url=url):
                self.assertStatus(self.server.get(url), 401)
                self.assertEqual(self.server.get(url, AMY).body, b"SECRET")

    def test_a_folder_above_moved_and_linked(self):
        """mv pub/area pub/area2; ln -s area2 pub/area."""
        self.assertRestricted("/private/secret.txt", "/area/private/secret.txt")
        os.rename(self.path("pub/area"), self.path("pub/area2"))
        self.server.link("area2", "pub/area")
        self.assertRestricted("/area2/private/secret.txt", "/area/private/secret.txt", "/private/secret.txt",
                              "/area2/private/secret.txt")

    def test_the_folder_of_a_linked_share_moved_and_relinked(self):
        """mv pub/gated pub/gated2; ln -sfn gated2 pub/gate."""
        self.assertRestricted("/gateway/secret.txt", "/gate/secret.txt", "/gated/secret.txt")
        os.rename(self.path("pub/gated"), self.path("pub/gated2"))
        os.unlink(self.path("pub/gate"))
        self.server.link("gated2", "pub/gate")
        self.assertRestricted("/gated2/secret.txt", "/gate/secret.txt", "/gateway/secret.txt", "/gated2/secret.txt")


class RemovedRootFolder(orvendale.ServerTestCase):
    """The root share's folder moved away answers as a root folder that never existed."""

    @classmethod
    def make_servers(cls):
        cls.moved = Server([Share("/", "pub"), Share("/music/", "music")])
        cls.moved.write("pub/old-only.txt", b"OLD pub")
        cls.moved.write("music/song.txt", b"song")
        cls.never = Server([Share("/", "pub"), Share("/music/", "music")])
        cls.never.write("music/song.txt", b"song")
        return [cls.moved, cls.never]

    def test_the_root_share_moved_away(self):
        self.assertStatus(self.moved.get("/old-only.txt"), 200)
        os.rename(os.path.join(self.moved.root, "pub"), os.path.join(self.moved.root, "pub-away"))
        for url in ("/old-only.txt", "/", "/?item.xml=old-only.txt", "/music/song.txt", "/nothing/"):
            with self.subTest(url=url):
                moved = self.moved.get(url)
                never = self.never.get(url)
                self.assertEqual(moved.status, never.status, moved.raw[:300])
                self.assertNotIn(b"OLD", moved.body)


if __name__ == "__main__":
    orvendale.main()
