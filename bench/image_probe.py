"""The search for missing images, in a catalogue of 100,000 titles with three files each."""

import json
import subprocess

from bench import Figure, best_times
from rig import files, settings
from rig.disks import TinyDisk
from rig.web import Service

TITLES = 100_000
TYPES = ("banner.jpg", "poster.jpg", "thumbnail.png")


class Catalogue:
    def __init__(self, titles):
        names = [f"title_{number}" for number in range(titles)]
        flags = {"have_banner": True, "have_poster": True, "have_thumbnail": True}
        self.answer = json.dumps([{"name": name, **flags} for name in names]).encode()
        self.directory = TinyDisk(f"/var/www/images-{titles}").directory
        for name in names:
            for kind in TYPES:
                with open(self.directory / f"{name}_{kind}", "wb") as image:
                    image.truncate(1000)  # a size, without the memory
        files.write(self.directory / f"title_7_{TYPES[1]}")

    def search(self, api, probe):
        api.route("GET", "/info/minimal", body=self.answer, headers={"Content-Type": "application/json"})
        assert probe.get_missing(self.directory) == {"missing": ["title_7"]}

    def list_and_decode(self):
        subprocess.run(["ls", "-l", self.directory], stdout=subprocess.DEVNULL, check=True)
        json.loads(self.answer)


def measure():
    settings.write_platform()
    files.write("/usr/local/etc/vod/engine.yml", "origin: 10.77.0.1\n")
    from kestro.reelprobe import Env, VodClientAPI, VodsMissingImages

    api = Service("http://vod-api.example.org:5124")
    probe = VodsMissingImages(VodClientAPI(Env()))
    whole, quarter = Catalogue(TITLES), Catalogue(TITLES // 4)
    search, reference, small_search = best_times(
        lambda: whole.search(api, probe), whole.list_and_decode, lambda: quarter.search(api, probe)
    )
    yield Figure("100,000 titles, against ls -l and JSON decoding", search, reference, at_most=1.5)
    # 1 is linear and 4 quadratic; the margin is for the processor's caches.
    yield Figure("100,000 titles, against 4 times 25,000", search, 4 * small_search, at_most=1.5)
